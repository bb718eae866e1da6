/*
 * Turns a period's Figures into finished charts, with no state kept between calls. Each of the
 * three builders starts an Svg, lays the legend first, derives its axis from the largest value,
 * and then walks its data in one loop that draws a mark and records its Hit from the same slot
 * arithmetic, so what is seen and what is clicked stay aligned. Coordinates are viewBox units with
 * y growing downwards, so a bar's height is subtracted from the bottom line. With no data the
 * drawing holds only the legend and a message, and there are no hits; hitAt() later looks a point
 * up in that list.
 */
#include "report/charts.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace stepper::report {

using records::Figures;

namespace {

// A chart's width and the room around its plot: the axis' numbers on the
// left, the cumulative share's on the right, the legend above, the labels
// of the bars below.
constexpr double kWidth = 880;
constexpr double kPlotHeight = 220;
// With the width of 880 these margins leave the plot from x = 56 to 824, 768 units to share among
// the bars, and from y = 40 to 260.
constexpr double kLeft = 56, kRight = 56, kTop = 40, kBottom = 52;
// The channel chart: a row a channel, its name on the left.
constexpr double kRowHeight = 30;
// Replaces kLeft in the channel chart, whose station and port names end 8 units before it.
constexpr double kChannelLeft = 170;
// Above the rows, room for the name of the wire's floor.
constexpr double kFloorRoom = 18;
// How much of a bar's slot the bar fills.
constexpr double kBarShare = 0.7;
// The most labels under the bars of the hours: one every few hours beyond.
constexpr int kMostHourLabels = 24;
// About this many lines across a value axis.
constexpr int kTicks = 5;
constexpr double kFontSize = 12, kSmallFontSize = 11;
constexpr int kSecondsPerMinute = 60;
// The cumulative share's axis: 0 to 100 % in steps of 20.
constexpr int kWhole = 100, kShareStep = 20;

// Colours go into SVG attributes through QLatin1String and without escaping, so they have to stay
// plain ASCII with no quotes.
const char* const kPassedColour = "#2e7d32";
const char* const kFailedColour = "#c62828";
const char* const kOtherColour = "#9e9e9e";
const char* const kMachineColour = "#1565c0";
const char* const kWaitingColour = "#ef6c00";
const char* const kLineColour = "#37474f";
const char* const kGridColour = "#e0e0e0";

// QString::number() ignores the user's locale, so the decimal mark is a point, as SVG coordinates
// need; a comma would split one number into two.
QString number(double value, int decimals = 0) { return QString::number(value, 'f', decimals); }

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// A step for an axis from 0 to `most`: 1, 2 or 5 times a power of ten.
double stepFor(double most) {
    // Keeps log10() away from zero, and gives callers a step they can divide by even when every
    // value is 0.
    if (most <= 0) return 1;
    const double rough = most / kTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The first candidate that reaches the rough step wins, so an axis gets about kTicks intervals
    // or fewer. For most = 12 the rough step is 2.4 and the power 1, so the step is 5.
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    // Reached when the rough step is over five times the power: most = 37 gives 7.4, hence a step
    // of 10.
    return 10 * power;
}

// Whole steps where the values are whole numbers.
double countStepFor(double most) { return std::max(1.0, std::round(stepFor(most))); }

// About how wide a text is drawn at a size: a CJK character is about as wide
// as the size, a Latin one about half of it.
double textWidth(const QString& text, double size) {
    double width = 0;
    // An estimate without font metrics, since the text is drawn later by whatever shows the SVG.
    // Two CJK characters at size 12 count as 24, two Latin ones as 13.2. It decides where legend
    // keys go and when labels break or shrink.
    for (const QChar c : text) width += c.unicode() >= 0x2E80 ? size : size * 0.55;
    return width;
}

// Collects SVG elements as text in the order of the calls, which is also the paint order: what is
// added later covers what came before, so grid lines go in ahead of the bars. Only text() escapes
// its content; colours, anchors and points are inserted as given.
class Svg {
public:
    Svg(double width, double height) : width_(width), height_(height) {}
    void rect(double x, double y, double w, double h, const char* fill) {
        // An empty bar leaves no element behind, so callers may pass counts of zero without
        // checking.
        if (w <= 0 || h <= 0) return;
        body_ += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>")
                     .arg(number(x, 1), number(y, 1), number(w, 1), number(h, 1), QLatin1String(fill));
    }
    void line(double x1, double y1, double x2, double y2, const char* stroke, bool dashed = false) {
        body_ += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"1\"%6/>")
                     .arg(number(x1, 1), number(y1, 1), number(x2, 1), number(y2, 1), QLatin1String(stroke),
                          dashed ? QStringLiteral(" stroke-dasharray=\"6 4\"") : QString());
    }
    void polyline(const QStringList& points, const char* stroke) {
        body_ += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"2\"/>")
                     .arg(points.join(QLatin1Char(' ')), QLatin1String(stroke));
    }
    void dot(double x, double y, const char* fill) {
        body_ += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"3\" fill=\"%3\"/>")
                     .arg(number(x, 1), number(y, 1), QLatin1String(fill));
    }
    // anchor: start, middle or end.
    void text(double x, double y, const QString& text, const char* anchor = "middle", double size = kFontSize) {
        // All the values go into one arg() call, which replaces the markers in a single pass: a %1
        // inside a label is kept as text. The size is written as a whole number, so a reduced one
        // is rounded.
        body_ += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"%4\" fill=\"#212121\">%5</text>")
                     .arg(number(x, 1), number(y, 1), number(size), QLatin1String(anchor), escaped(text));
    }
    // A key above the plot: a square of the colour and its name, from x on.
    double key(double x, const QString& name, const char* colour) {
        rect(x, kTop / 2 - 9, 12, 12, colour);
        text(x + 16, kTop / 2 + 2, name, "start");
        return x + 16 + textWidth(name, kFontSize) + 24;
    }
    QString done() const {
        // The body may hold percent signs from axis labels; the single arg() call does not scan it
        // again for markers.
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" "
                              "font-family=\"sans-serif\"><rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>%3</svg>")
            .arg(number(width_), number(height_), body_);
    }

private:
    double width_, height_;
    QString body_;
};

// The value axis on the left from 0 to its top, with its lines across.
double leftAxis(Svg& svg, double most, double right) {
    const double step = countStepFor(most);
    const double top = std::max(step, std::ceil(most / step) * step);
    // The extra half step keeps the top line in the loop should repeated addition overshoot it
    // slightly.
    for (double v = 0; v <= top + step / 2; v += step) {
        const double y = kTop + kPlotHeight - v / top * kPlotHeight;
        svg.line(kLeft, y, right, y, kGridColour);
        svg.text(kLeft - 6, y + 4, number(v), "end", kSmallFontSize);
    }
    return top;
}

// A bar's label in at most two lines that fit its slot: broken at the blank
// nearest its middle (in the middle where it has none).
QStringList labelLines(const QString& text, double slot, double size) {
    if (textWidth(text, size) <= slot) return {text};
    const qsizetype middle = text.size() / 2;
    qsizetype cut = -1;
    // Looks outwards from the middle one place at a time, right before left. "no answer here" has
    // its middle at 7, and the blank at 9 is met first, which gives "no answer" and "here". A
    // blank at index 0 is never chosen by the leftward look.
    for (qsizetype d = 0; d <= middle && cut < 0; ++d) {
        if (middle + d < text.size() && text[middle + d] == QLatin1Char(' ')) cut = middle + d;
        else if (middle - d > 0 && text[middle - d] == QLatin1Char(' ')) cut = middle - d;
    }
    if (cut < 0) return {text.left(middle), text.mid(middle)};
    // The blank itself is dropped, as the line break takes its place.
    return {text.left(cut), text.mid(cut + 1)};
}

void nothingToShow(Svg& svg, double height) {
    svg.text(kWidth / 2, height / 2, QCoreApplication::translate("Report", "本时段没有记录"));
}

// Hours are kept in UTC and shown in local time; the minutes are a literal 00, not taken from the
// time.
QString hourLabel(const QDateTime& start, bool withDay) {
    const QDateTime local = start.toLocalTime();
    return local.toString(withDay ? QStringLiteral("M-d HH:00") : QStringLiteral("HH:00"));
}

}  // namespace

QString percentText(double share) { return number(share * kWhole, 1) + QLatin1Char('%'); }

// Stacks passed, failed and other units for each hour, and sums the period up in the line of
// numbers. The scale comes from the highest whole stack, not from the highest single count, so
// that no stack leaves the plot.
Chart hoursChart(const Figures& figures) {
    Chart chart;
    chart.title = QCoreApplication::translate("Report", "每小时件数");
    chart.size = {kWidth, kTop + kPlotHeight + kBottom};
    Svg svg(chart.size.width(), chart.size.height());
    double x = kLeft;
    x = svg.key(x, QCoreApplication::translate("Report", "合格"), kPassedColour);
    x = svg.key(x, QCoreApplication::translate("Report", "不合格"), kFailedColour);
    svg.key(x, QCoreApplication::translate("Report", "其他"), kOtherColour);

    const auto& hours = figures.hours;
    if (hours.empty()) {
        nothingToShow(svg, chart.size.height());
    } else {
        qint64 most = 0;
        for (const Figures::Hour& h : hours) most = std::max(most, h.passed + h.failed + h.other);
        const double right = kWidth - kRight;
        const double top = leftAxis(svg, double(most), right);
        const double slot = (right - kLeft) / double(hours.size());
        // Rounds up so that at most kMostHourLabels labels are drawn: 24 hours give 1, 25 give 2,
        // 49 give 3.
        const int every = int((hours.size() + kMostHourLabels - 1) / kMostHourLabels);
        const double bottom = kTop + kPlotHeight;
        for (size_t i = 0; i < hours.size(); ++i) {
            const Figures::Hour& h = hours[i];
            // The bar is centred in its slot: with 24 hours a slot is 32 wide, the bar 22.4, with
            // 4.8 free on either side.
            const double bx = kLeft + slot * double(i) + slot * (1 - kBarShare) / 2;
            const double bw = slot * kBarShare;
            double y = bottom;
            // Each part starts where the one below ended, since y moves up by the height just
            // drawn; the order of this list is the order from the bottom up.
            for (const auto& [count, colour] : {std::pair{h.passed, kPassedColour}, std::pair{h.failed, kFailedColour},
                                                std::pair{h.other, kOtherColour}}) {
                const double height = double(count) / top * kPlotHeight;
                svg.rect(bx, y - height, bw, height, colour);
                y -= height;
            }
            if (i % size_t(every) == 0) {
                const QDateTime local = h.start.toLocalTime();
                // Compares with the previous labelled bar, not the previous hour, so a new day is
                // still named when the midnight bar has no label. The test for i == 0 must come
                // first, as i - every would wrap around there.
                const bool newDay = i == 0 || local.date() != hours[i - every].start.toLocalTime().date();
                svg.text(kLeft + slot * (double(i) + 0.5), bottom + 16, hourLabel(h.start, newDay && i != 0),
                         "middle", kSmallFontSize);
                // The first bar shows its full date on a second line, so its own label holds the
                // hour alone.
                if (i == 0)
                    svg.text(kLeft + slot * 0.5, bottom + 32, local.date().toString(Qt::ISODate), "middle", kSmallFontSize);
            }
            Hit hit;
            hit.kind = Hit::Kind::Hour;
            // The region is the whole slot at full plot height, so the gaps and an hour without
            // units can be clicked too.
            hit.rect = QRectF(kLeft + slot * double(i), kTop, slot, kPlotHeight);
            hit.hour = h.start;
            chart.hits.push_back(hit);
        }
        svg.line(kLeft, bottom, right, bottom, kLineColour);
    }
    chart.svg = svg.done();
    // Each arg() fills the lowest markers still open: five counts take %1 to %5, the call with
    // three texts takes %6 to %8, and the serials take %9. Moving a call shifts the numbers after
    // it.
    chart.numbers = QCoreApplication::translate("Report", "共 %1 件：合格 %2，不合格 %3，已取消 %4，未校验 %5；每小时 %6 件；"
                                                          "一次合格率 %7，最终合格率 %8（%9 个序列号）")
                        .arg(figures.units)
                        .arg(figures.passed)
                        .arg(figures.failed)
                        .arg(figures.cancelled)
                        .arg(figures.unverified)
                        .arg(number(figures.unitsPerHour, 1), percentText(figures.firstPassYield()),
                             percentText(figures.finalYield()))
                        .arg(figures.serials);
    return chart;
}

// Draws on two scales that share one plot height: counts on the left up to the rounded top, the
// cumulative share on the right up to 100 %. Bars keep the order of figures.failures, as nothing
// here sorts them, and the cumulative line depends on that order.
Chart failuresChart(const Figures& figures) {
    Chart chart;
    chart.title = QCoreApplication::translate("Report", "不合格原因（帕累托图）");
    chart.size = {kWidth, kTop + kPlotHeight + kBottom};
    Svg svg(chart.size.width(), chart.size.height());
    const double keyEnd = svg.key(kLeft, QCoreApplication::translate("Report", "件数"), kFailedColour);
    // The second key is drawn by hand as a short line, because key() only draws squares and this
    // one stands for the polyline.
    svg.line(keyEnd, kTop / 2 - 3, keyEnd + 20, kTop / 2 - 3, kLineColour);
    svg.text(keyEnd + 26, kTop / 2 + 2, QCoreApplication::translate("Report", "累计占比"), "start");

    const auto& failures = figures.failures;
    qint64 total = 0, most = 0;
    for (const auto& f : failures) {
        total += f.units;
        most = std::max(most, f.units);
    }
    if (failures.empty()) {
        svg.text(kWidth / 2, chart.size.height() / 2, QCoreApplication::translate("Report", "本时段没有不合格的件"));
    } else {
        const double right = kWidth - kRight;
        const double top = leftAxis(svg, double(most), right);
        const double bottom = kTop + kPlotHeight;
        const double slot = (right - kLeft) / double(failures.size());
        QStringList points;
        qint64 cumulative = 0;
        for (size_t i = 0; i < failures.size(); ++i) {
            const auto& f = failures[i];
            const double height = double(f.units) / top * kPlotHeight;
            const double cx = kLeft + slot * (double(i) + 0.5);
            svg.rect(kLeft + slot * double(i) + slot * (1 - kBarShare) / 2, bottom - height, slot * kBarShare, height,
                     kFailedColour);
            svg.text(cx, bottom - height - 4, QString::number(f.units), "middle", kSmallFontSize);
            const QStringList lines = labelLines(records::failureText(f.failure), slot, kSmallFontSize);
            for (int l = 0; l < lines.size(); ++l)
                svg.text(cx, bottom + 16 + l * (kSmallFontSize + 2), lines[l], "middle",
                         // Two lines still too wide for the slot: smaller.
                         std::min(kSmallFontSize, kSmallFontSize * slot / std::max(1.0, textWidth(lines[l], kSmallFontSize))));
            // Added before the point is placed, so a bar's dot includes its own units. Counts of
            // 6, 3 and 1 give 60, 90 and 100 %, at y = 128, 62 and 40.
            cumulative += f.units;
            const double y = bottom - double(cumulative) / double(total) * kPlotHeight;
            points << number(cx, 1) + QLatin1Char(',') + number(y, 1);
            svg.dot(cx, y, kLineColour);
            Hit hit;
            hit.kind = Hit::Kind::Failure;
            // Reaches 26 units below the bars, so that a click on the upper line of a label counts
            // as well.
            hit.rect = QRectF(kLeft + slot * double(i), kTop, slot, kPlotHeight + kBottom / 2);
            hit.failure = f.failure;
            chart.hits.push_back(hit);
        }
        svg.polyline(points, kLineColour);
        // The cumulative share's axis on the right.
        for (int share = 0; share <= kWhole; share += kShareStep) {
            const double y = bottom - double(share) / kWhole * kPlotHeight;
            svg.text(right + 6, y + 4, QString::number(share) + QLatin1Char('%'), "start", kSmallFontSize);
        }
        svg.line(kLeft, bottom, right, bottom, kLineColour);
    }
    chart.svg = svg.done();
    QStringList parts;
    for (const auto& f : failures)
        parts << QCoreApplication::translate("Report", "%1 %2 件（%3）")
                     .arg(records::failureText(f.failure))
                     .arg(f.units)
                     .arg(percentText(total ? double(f.units) / double(total) : 0));
    // The total goes in before the joined list, so the percent signs in that list are not scanned
    // for markers.
    chart.numbers = failures.empty() ? QCoreApplication::translate("Report", "没有不合格的件")
                                     : QCoreApplication::translate("Report", "不合格 %1 件：%2")
                                           .arg(total)
                                           .arg(parts.join(QCoreApplication::translate("Report", "，")));
    return chart;
}

// Draws one row per channel with machine time followed by waiting time, both per unit, and adds
// the line's floor for comparison. The height grows with the number of channels, so callers must
// take it from chart.size.
Chart channelsChart(const Figures& figures) {
    Chart chart;
    chart.title = QCoreApplication::translate("Report", "各通道每件的机器时间与等待时间");
    const auto& channels = figures.channels;
    // At least one row, so that the chart without channels still has room for its message.
    const double rows = double(std::max<size_t>(channels.size(), 1));
    const double plotHeight = rows * kRowHeight;
    const double plotTop = kTop + kFloorRoom;
    chart.size = {kWidth, plotTop + plotHeight + kBottom};
    Svg svg(chart.size.width(), chart.size.height());
    double x = svg.key(kChannelLeft, QCoreApplication::translate("Report", "机器时间（写入与校验）"), kMachineColour);
    x = svg.key(x, QCoreApplication::translate("Report", "等待时间"), kWaitingColour);

    double machine = 0, waiting = 0, idle = 0;
    qint64 units = 0;
    for (const auto& c : channels) {
        // These are sums over all channels, divided by all units further down, so busy channels
        // weigh more. 10 units at 20 s and 30 at 40 s give 35 s, not 30. Idle time appears in the
        // text only.
        machine += c.machineSeconds;
        waiting += c.waitingSeconds;
        idle += c.idleSeconds;
        units += c.units;
    }
    if (channels.empty()) {
        nothingToShow(svg, chart.size.height());
    } else {
        // A channel that finished no unit gets bars of length 0 instead of a division by zero.
        const auto perUnit = [](double seconds, qint64 n) { return n ? seconds / double(n) : 0.0; };
        // Starting from the floor keeps its dashed line inside the plot when every channel is
        // faster than it.
        double most = figures.cycleFloorSeconds;
        for (const auto& c : channels)
            most = std::max(most, perUnit(c.machineSeconds, c.units) + perUnit(c.waitingSeconds, c.units));
        const double right = kWidth - kRight;
        const double bottom = plotTop + plotHeight;
        // Seconds may be fractions, so the step is not forced to a whole number as for counts;
        // below 1 the labels get one decimal.
        const double step = stepFor(most);
        const double top = std::max(step, std::ceil(most / step) * step);
        const double scale = (right - kChannelLeft) / top;
        for (double v = 0; v <= top + step / 2; v += step) {
            const double vx = kChannelLeft + v * scale;
            svg.line(vx, plotTop, vx, bottom, kGridColour);
            svg.text(vx, bottom + 16, number(v, step < 1 ? 1 : 0), "middle", kSmallFontSize);
        }
        svg.text((kChannelLeft + right) / 2, bottom + 34, QCoreApplication::translate("Report", "秒/件"), "middle",
                 kSmallFontSize);
        for (size_t i = 0; i < channels.size(); ++i) {
            const auto& c = channels[i];
            const double y = plotTop + kRowHeight * double(i);
            const double m = perUnit(c.machineSeconds, c.units) * scale;
            const double w = perUnit(c.waitingSeconds, c.units) * scale;
            svg.text(kChannelLeft - 8, y + kRowHeight / 2 + 4, c.station + QLatin1Char(' ') + c.port, "end", kSmallFontSize);
            svg.rect(kChannelLeft, y + kRowHeight * (1 - kBarShare) / 2, m, kRowHeight * kBarShare, kMachineColour);
            svg.rect(kChannelLeft + m, y + kRowHeight * (1 - kBarShare) / 2, w, kRowHeight * kBarShare, kWaitingColour);
            Hit hit;
            hit.kind = Hit::Kind::Channel;
            // Covers the full width, the name on the left included, so a row can be clicked even
            // where its bars are short or absent.
            hit.rect = QRectF(0, y, kWidth, kRowHeight);
            hit.station = c.station;
            hit.port = c.port;
            chart.hits.push_back(hit);
        }
        // Drawn after the rows so that the bars do not hide it; a floor of 0 counts as unknown,
        // both here and in the text below.
        if (figures.cycleFloorSeconds > 0) {
            const double fx = kChannelLeft + figures.cycleFloorSeconds * scale;
            svg.line(fx, plotTop - 4, fx, bottom, kLineColour, true);
            svg.text(fx, plotTop - 8, QCoreApplication::translate("Report", "线路下限 %1 秒").arg(number(figures.cycleFloorSeconds, 1)),
                     "middle", kSmallFontSize);
        }
        svg.line(kChannelLeft, plotTop, kChannelLeft, bottom, kLineColour);
    }
    chart.svg = svg.done();
    const double machinePerUnit = units ? machine / double(units) : 0;
    const double waitingPerUnit = units ? waiting / double(units) : 0;
    QString numbers = QCoreApplication::translate("Report", "%1 个通道，每件机器时间 %2 秒，等待 %3 秒；空闲共 %4 分钟；"
                                                            "线路每件下限 %5 秒")
                          .arg(channels.size())
                          .arg(number(machinePerUnit, 1), number(waitingPerUnit, 1), number(idle / kSecondsPerMinute, 0),
                               figures.cycleFloorSeconds > 0 ? number(figures.cycleFloorSeconds, 1)
                                                             : QCoreApplication::translate("Report", "未知"));
    // Without units there is nothing to compare and the advice is left out. Waiting of 30 s
    // against 20 s of machine time advises more operators; the reverse, and a tie, advise more
    // channels.
    if (units > 0)
        numbers += QCoreApplication::translate("Report", "。") +
                   (waitingPerUnit > machinePerUnit
                        ? QCoreApplication::translate("Report", "等待多于机器时间：添加操作员比添加通道更能提高产量")
                        : QCoreApplication::translate("Report", "机器时间多于等待：添加通道比添加操作员更能提高产量"));
    chart.numbers = numbers;
    return chart;
}

// The result points into chart.hits, so it is valid only while that chart lives and its list is
// unchanged. QRectF::contains() includes the edges: on a border shared by two regions the earlier
// one wins.
const Hit* hitAt(const Chart& chart, const QPointF& point) {
    for (const Hit& hit : chart.hits)
        if (hit.rect.contains(point)) return &hit;
    return nullptr;
}

}  // namespace stepper::report
