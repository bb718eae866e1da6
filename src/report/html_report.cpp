/*
 * Builds the whole report as one string, from the doctype to the closing html tag. htmlReport()
 * words the period and the filters, then appends the head, the heading lines, the key figures, the
 * charts and the tables in reading order. row(), table(), section() and groupTable() return
 * finished markup and escape the text they are given, so callers pass them plain text. Chart
 * drawings and the style sheet go in as markup, unescaped.
 */
#include "report/html_report.h"

#include <QCoreApplication>

#include "report/charts.h"

namespace stepper::report {

using records::Figures;

namespace {

// Printed on A4: the page's margins, and each chart and table kept on one page.
const char* const kStyle =
    "@page { size: A4; margin: 14mm 12mm; }\n"
    "body { font-family: sans-serif; color: #212121; margin: 0 auto; max-width: 186mm; font-size: 10pt; }\n"
    "h1 { font-size: 16pt; margin: 0 0 4pt; }\n"
    "h2 { font-size: 12pt; margin: 12pt 0 4pt; }\n"
    "p { margin: 2pt 0; }\n"
    "section { break-inside: avoid; page-break-inside: avoid; }\n"
    "svg { width: 100%; height: auto; display: block; }\n"
    "table { border-collapse: collapse; margin: 4pt 0; }\n"
    "th, td { border-bottom: 1px solid #e0e0e0; padding: 2pt 8pt; text-align: right; }\n"
    "th:first-child, td:first-child { text-align: left; }\n"
    ".figures td { text-align: right; } .figures th { text-align: left; font-weight: normal; }\n"
    ".numbers { color: #424242; }\n"
    ".heading { color: #616161; }\n";

constexpr int kSecondsPerMinute = 60;

// Needed for text from the records and for translations: a station named A<B would otherwise open
// a tag.
QString esc(const QString& text) { return text.toHtmlEscaped(); }
// Fixed notation with a point as decimal sign, whatever the user's locale: number(22.46, 1) is
// "22.5".
QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Both arguments go into one arg() call, which fills the places in a single pass, so a cell that
// itself holds "%1" is printed as it stands. cell is the tag name, used to open and to close.
QString row(const QStringList& cells, const char* cell = "td") {
    QString out = QStringLiteral("<tr>");
    for (const QString& c : cells)
        out += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(cell), esc(c));
    return out + QStringLiteral("</tr>\n");
}

// Nothing checks that a row has as many cells as there are heads; callers keep the two in step.
// With no rows the heading row still prints.
QString table(const QStringList& heads, const QList<QStringList>& rows) {
    QString out = QStringLiteral("<table>\n") + row(heads, "th");
    for (const QStringList& r : rows) out += row(r);
    return out + QStringLiteral("</table>\n");
}

QString section(const Chart& chart) {
    return QStringLiteral("<section>\n<h2>%1</h2>\n%2\n<p class=\"numbers\">%3</p>\n</section>\n")
        .arg(esc(chart.title), chart.svg, esc(chart.numbers));
}

// Times are shown in the time zone of the machine that makes the report, cut to the minute.
QString localText(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// A group with an empty name is shown as "-", so that its row does not start with a blank cell.
// name heads the first column.
QString groupTable(const QString& name, const std::vector<Figures::Group>& groups) {
    QList<QStringList> rows;
    for (const Figures::Group& g : groups)
        rows << QStringList{g.name.isEmpty() ? QStringLiteral("-") : g.name, QString::number(g.units),
                            QString::number(g.passed), number(g.unitsPerHour, 1)};
    return table({name, QCoreApplication::translate("Report", "件数"), QCoreApplication::translate("Report", "合格"), QCoreApplication::translate("Report", "每小时件数")}, rows);
}

}  // namespace

QString htmlReport(const Figures& figures, const ReportHeading& heading) {
    const records::FigureFilter& f = heading.filter;
    QString period;
    // One valid end is enough for a range; the open end is worded as the earliest or the latest
    // record. Only with both unset does the text say all records.
    if (f.since.isValid() || f.until.isValid())
        period = QCoreApplication::translate("Report", "%1 至 %2")
                     .arg(f.since.isValid() ? localText(f.since) : QCoreApplication::translate("Report", "最早的记录"),
                          f.until.isValid() ? localText(f.until) : QCoreApplication::translate("Report", "最新的记录"));
    else
        period = QCoreApplication::translate("Report", "全部记录");
    if (!heading.period.isEmpty()) period = heading.period + QStringLiteral(" (") + period + QLatin1Char(')');
    QStringList filters;
    if (!f.station.isEmpty()) filters << QCoreApplication::translate("Report", "工位 %1").arg(f.station);
    if (!f.operatorName.isEmpty()) filters << QCoreApplication::translate("Report", "操作员 %1").arg(f.operatorName);
    if (!f.fileName.isEmpty()) filters << QCoreApplication::translate("Report", "文件 %1").arg(f.fileName);

    QString out;
    // A single arg() call again: the style sheet holds percent signs, as in "width: 100%", and
    // text put in by one argument is not searched for places by the next.
    out += QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"%1\">\n<head>\n"
                          "<meta charset=\"utf-8\"/>\n<title>%2</title>\n<style>\n%3</style>\n</head>\n<body>\n")
               // The language of the report's words, as HTML names it.
               .arg(QCoreApplication::translate("Report", "zh-CN", "the HTML lang of the report"),
                    esc(QCoreApplication::translate("Report", "生产统计") + QStringLiteral(" ") + period), QLatin1String(kStyle));
    out += QStringLiteral("<h1>%1</h1>\n").arg(esc(QCoreApplication::translate("Report", "生产统计")));
    // Escaping comes last, after the period is put into the translated words, so both are escaped
    // exactly once. The heading lines below do the same.
    out += QStringLiteral("<p class=\"heading\">%1</p>\n").arg(esc(QCoreApplication::translate("Report", "时段：%1").arg(period)));
    if (!filters.isEmpty())
        out += QStringLiteral("<p class=\"heading\">%1</p>\n").arg(esc(QCoreApplication::translate("Report", "筛选：%1").arg(filters.join(QCoreApplication::translate("Report", "，")))));
    if (!heading.place.isEmpty())
        out += QStringLiteral("<p class=\"heading\">%1</p>\n").arg(esc(QCoreApplication::translate("Report", "记录：%1").arg(heading.place)));
    out += QStringLiteral("<p class=\"heading\">%1</p>\n").arg(esc(QCoreApplication::translate("Report", "生成于 %1").arg(localText(heading.made))));

    // Each entry is a label and a value. The loop below reads r[0] and r[1] without a check, so an
    // added entry needs both. A cycle floor of zero or less is shown as unknown.
    const QList<QStringList> key = {
        {QCoreApplication::translate("Report", "件数"), QString::number(figures.units)},
        {QCoreApplication::translate("Report", "合格"), QString::number(figures.passed)},
        {QCoreApplication::translate("Report", "不合格"), QString::number(figures.failed)},
        {QCoreApplication::translate("Report", "已取消"), QString::number(figures.cancelled)},
        {QCoreApplication::translate("Report", "未校验"), QString::number(figures.unverified)},
        {QCoreApplication::translate("Report", "序列号"), QString::number(figures.serials)},
        {QCoreApplication::translate("Report", "一次合格率"), percentText(figures.firstPassYield())},
        {QCoreApplication::translate("Report", "最终合格率"), percentText(figures.finalYield())},
        {QCoreApplication::translate("Report", "每小时件数"), number(figures.unitsPerHour, 1)},
        {QCoreApplication::translate("Report", "线路每件下限"), figures.cycleFloorSeconds > 0 ? QCoreApplication::translate("Report", "%1 秒").arg(number(figures.cycleFloorSeconds, 1)) : QCoreApplication::translate("Report", "未知")},
    };
    out += QStringLiteral("<section>\n<table class=\"figures\">\n");
    for (const QStringList& r : key)
        out += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(esc(r[0]), esc(r[1]));
    out += QStringLiteral("</table>\n</section>\n");

    out += section(hoursChart(figures));
    out += section(failuresChart(figures));
    out += section(channelsChart(figures));

    out += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(esc(QCoreApplication::translate("Report", "各工位"))) + groupTable(QCoreApplication::translate("Report", "工位"), figures.stations) +
           QStringLiteral("</section>\n");
    out += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(esc(QCoreApplication::translate("Report", "各操作员"))) + groupTable(QCoreApplication::translate("Report", "操作员"), figures.operators) +
           QStringLiteral("</section>\n");
    // Machine and waiting time are shown per unit: 90 seconds over 4 units gives 22.5. A channel
    // without units gets 0 instead of a division by zero. Idle time stays a total, in minutes, so
    // 600 seconds shows as 10.
    QList<QStringList> channels;
    for (const Figures::Channel& c : figures.channels)
        channels << QStringList{c.station, c.port, QString::number(c.units), number(c.unitsPerHour, 1),
                                number(c.units ? c.machineSeconds / double(c.units) : 0, 1),
                                number(c.units ? c.waitingSeconds / double(c.units) : 0, 1),
                                number(c.idleSeconds / kSecondsPerMinute, 0)};
    // The heads must stay in the order of the cells filled above. The sentence under the table
    // takes its limit from kIdleGapSeconds, so it follows when that constant changes.
    out += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(esc(QCoreApplication::translate("Report", "各通道"))) +
           table({QCoreApplication::translate("Report", "工位"), QCoreApplication::translate("Report", "端口"), QCoreApplication::translate("Report", "件数"), QCoreApplication::translate("Report", "每小时件数"), QCoreApplication::translate("Report", "机器时间（秒/件）"), QCoreApplication::translate("Report", "等待时间（秒/件）"),
                  QCoreApplication::translate("Report", "空闲（分钟）")},
                 channels) +
           QStringLiteral("<p class=\"numbers\">%1</p>\n</section>\n")
               .arg(esc(QCoreApplication::translate("Report", "等待时间：一件的结果显示后到下一台控制器接上；超过 %1 分钟的间隔算作空闲。")
                            .arg(records::kIdleGapSeconds / kSecondsPerMinute)));
    // The head declares utf-8, so whoever stores the returned text has to encode it that way.
    out += QStringLiteral("</body>\n</html>\n");
    return out;
}

}  // namespace stepper::report
