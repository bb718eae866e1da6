#pragma once
// A period's figures as one HTML file a line manager opens in a browser or
// prints on A4: the figures, the three charts as inline SVG and the tables
// by station, operator and channel, in the user's language. Self-contained:
// its styles are inline and it names nothing outside itself (no script, no
// font, no image, no link). Written as XHTML-compatible HTML, so that it
// reads as XML too.
#include <QDateTime>
#include <QString>

#include "records/figures.h"

namespace stepper::report {

struct ReportHeading {
    records::FigureFilter filter;
    QString period;  // how the period was asked for ("本班 16:00-24:00"); empty: by its dates
    QString place;   // the records, as they may be shown
    QDateTime made;
};

QString htmlReport(const records::Figures& figures, const ReportHeading& heading);

}  // namespace stepper::report
