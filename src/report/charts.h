#pragma once
// The three charts of a period's figures, drawn as SVG text by our own
// code, for the window (QSvgRenderer) and the HTML report alike: units per
// hour as bars with passed and failed stacked, the failure kinds as a
// Pareto with its cumulative line, and each channel's time per unit split
// into machine and waiting time. Each chart gives the regions a click may
// land on and what each one stands for, and a line of its numbers.
#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "records/figures.h"

namespace stepper::report {

// What a part of a chart stands for, as the list of records filters it.
struct Hit {
    enum class Kind { Hour, Failure, Channel };
    Kind kind = Kind::Hour;
    QRectF rect;        // in the chart's own units, those of its SVG's viewBox
    QDateTime hour;     // Hour: its start (UTC)
    records::Failure failure = records::Failure::None;  // Failure
    QString station, port;  // Channel
};

struct Chart {
    QString title;     // in the user's language
    QString svg;       // a whole <svg> element, XML as it is, nothing from outside
    QSizeF size;       // its viewBox: width and height
    std::vector<Hit> hits;
    QString numbers;   // the line under it, in the user's language
};

Chart hoursChart(const records::Figures& figures);
Chart failuresChart(const records::Figures& figures);
Chart channelsChart(const records::Figures& figures);

// The part of the chart at a point of its viewBox; null when none.
const Hit* hitAt(const Chart& chart, const QPointF& point);

// A share as a person reads it: "87.5%".
QString percentText(double share);

}  // namespace stepper::report
