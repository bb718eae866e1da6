/*
 * Turns numbers in the units shown into the integers sent on the wire, or into the message that
 * refuses them. A row of kLimits supplies each parameter's width, bounds, scale and refusal rule,
 * and the functions reach it through limitOf. Text goes through checkText to checkValue, which
 * tries the parameter's own rule before the range. GroupCheck applies the same tests to several
 * values in passes, so the kind of fault decides which message wins.
 */
#include "limits.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

#include "protocol/enum_table.h"
#include "protocol/number_text.h"

namespace stepper {

namespace {

constexpr std::int64_t k16 = 32767;     // a 16-bit value is read as a signed one
constexpr std::int64_t k24 = 0xFFFFFF;  // 16777215

// The table's translation markers spell this context out as a literal. The two must agree, or tr
// finds no translation and returns the source text.
const char* const kContext = "Limits";

// One row a parameter, row i for Param i.
constexpr std::array<Limit, kParamCount> kLimits = {{
    {Param::ProjectNumber, "project", QT_TRANSLATE_NOOP("Limits", "工程号"), 1, 1, 15, 1, OwnRule::OutsideRange,
     QT_TRANSLATE_NOOP("Limits", "工程号出错，大于15或为0，请确定在1-15")},
    {Param::SegmentCount, "segment_count", QT_TRANSLATE_NOOP("Limits", "工程段数（步数）"), 1, 1, 15, 1,
     OwnRule::OutsideRange, QT_TRANSLATE_NOOP("Limits", "工程步数出错，大于15或为0，请确定在1-15")},
    {Param::Microsteps, "microsteps", QT_TRANSLATE_NOOP("Limits", "驱动对应细分数"), 2, 1, k16, 1,
     OwnRule::ZeroAsReadOrRounded, QT_TRANSLATE_NOOP("Limits", "设定参数存在不合理！")},
    {Param::StepAngle, "step_angle", QT_TRANSLATE_NOOP("Limits", "电机步进角"), 1, 1, 255, 100,
     OwnRule::ZeroAsReadOrRounded, QT_TRANSLATE_NOOP("Limits", "设定参数存在不合理！")},
    {Param::DistancePerRev, "distance_per_rev", QT_TRANSLATE_NOOP("Limits", "单圈距离设定"), 3, 1, k24, 1,
     OwnRule::NotPositiveAsRead, QT_TRANSLATE_NOOP("Limits", "单圈距离设定出错！")},
    {Param::FirstSegment, "first", QT_TRANSLATE_NOOP("Limits", "起始段"), 1, 0, 15, 1, OwnRule::None, nullptr},
    {Param::LastSegment, "last", QT_TRANSLATE_NOOP("Limits", "结束段"), 1, 0, 15, 1, OwnRule::None, nullptr},
    {Param::SegmentLoops, "loops", QT_TRANSLATE_NOOP("Limits", "段循环次数"), 1, 0, 255, 1, OwnRule::None, nullptr},
    {Param::ProjectLoops, "project_loops", QT_TRANSLATE_NOOP("Limits", "工程循环次数"), 1, 0, 255, 1, OwnRule::None,
     nullptr},
    {Param::RunDistance, "run_distance", QT_TRANSLATE_NOOP("Limits", "运行距离设定"), 3, 0, k24, 1,
     OwnRule::NegativeAsRead, QT_TRANSLATE_NOOP("Limits", "运行距离设定出错！")},
    {Param::Direction, "direction", QT_TRANSLATE_NOOP("Limits", "运行方向选择"), 1, 0, 1, 1, OwnRule::None, nullptr},
    {Param::StartFrequency, "start_frequency", QT_TRANSLATE_NOOP("Limits", "电机启动速度（频率）"), 2, 1, k16, 1,
     OwnRule::NotPositiveRounded, QT_TRANSLATE_NOOP("Limits", "启动频率设置出错！")},
    {Param::AccelFrequency, "acceleration", QT_TRANSLATE_NOOP("Limits", "加减速（频率）"), 2, 1, k16, 1,
     OwnRule::NotPositiveRounded, QT_TRANSLATE_NOOP("Limits", "加减频率设置出错！")},
    {Param::RunSpeedRpm, "speed_rpm", QT_TRANSLATE_NOOP("Limits", "电机运行速度（RPM）"), 2, 1, k16, 1,
     OwnRule::NotPositiveRounded, QT_TRANSLATE_NOOP("Limits", "运行速度设置出错！")},
    {Param::OutputSetting, "output", QT_TRANSLATE_NOOP("Limits", "输出设定"), 1, 0, 12, 1, OwnRule::AboveHighRounded,
     QT_TRANSLATE_NOOP("Limits", "输出设定出错！")},
    {Param::DelayMs, "delay_ms", QT_TRANSLATE_NOOP("Limits", "本步延时设定"), 3, 0, k24, 1, OwnRule::NegativeAsRead,
     QT_TRANSLATE_NOOP("Limits", "延时时间设定出错！")},
    {Param::StartPort, "start_port", QT_TRANSLATE_NOOP("Limits", "启动口设定"), 1, 0, 8, 1, OwnRule::AboveHighRounded,
     QT_TRANSLATE_NOOP("Limits", "启动口设定出错！")},
    {Param::StopPort, "stop_port", QT_TRANSLATE_NOOP("Limits", "停止口设定"), 1, 0, 8, 1, OwnRule::AboveHighRounded,
     QT_TRANSLATE_NOOP("Limits", "停止口设定出错！")},
    {Param::CurrentSegment, "segment", QT_TRANSLATE_NOOP("Limits", "当前设定段号"), 1, 1, 15, 1, OwnRule::OutsideRange,
     QT_TRANSLATE_NOOP("Limits", "段号必须在1-15范围内！")},
    {Param::ClearTarget, "project", QT_TRANSLATE_NOOP("Limits", "工程号"), 1, 0, 255, 1, OwnRule::None, nullptr},
}};
static_assert(rowsFollowEnum(kLimits, &Limit::param), "kLimits: row i must be Param i");

QString tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// Twelve significant digits keep the largest bound, 16777215, out of exponent form, and 'g' drops
// trailing zeros: wire 255 at scale 100 gives 2.55.
QString shownBound(const Limit& l, std::int64_t wire) {
    return QString::number(static_cast<double>(wire) / l.scale, 'g', 12);
}

// True when the parameter's own rule refuses the number.
bool ownRuleRefuses(const Limit& l, double asRead) {
    // Some rules test the number as typed, others this rounded one, which matters near a bound. A
    // run distance of -0.3 would round to an acceptable 0, yet NegativeAsRead refuses it; an
    // output setting of 12.4 rounds to 12 and AboveHighRounded lets it pass.
    const double rounded = roundHalfEven(asRead * l.scale);
    switch (l.rule) {
    case OwnRule::None: return false;
    case OwnRule::ZeroAsReadOrRounded: return asRead == 0 || rounded == 0;
    case OwnRule::NotPositiveAsRead: return asRead <= 0;
    case OwnRule::NegativeAsRead: return asRead < 0;
    case OwnRule::NotPositiveRounded: return rounded <= 0;
    case OwnRule::AboveHighRounded: return rounded > static_cast<double>(l.hi);
    case OwnRule::OutsideRange: return !roundInRange(asRead * l.scale, l.lo, l.hi);
    }
    return false;
}

}  // namespace

// Plain indexing with no search, which is why the assertion above ties row order to the enum.
// Param::Count has no row and must not be passed.
const Limit& limitOf(Param param) { return kLimits[static_cast<std::size_t>(param)]; }

QString fieldName(Param param) { return tr(limitOf(param).field); }

QString rangeMessage(Param param) {
    const Limit& l = limitOf(param);
    if (l.rule == OwnRule::OutsideRange) return tr(l.ownMessage);
    return QCoreApplication::translate("Limits", "%1超出范围，请输入%2-%3！")
        .arg(fieldName(param), shownBound(l, l.lo), shownBound(l, l.hi));
}

QString notANumberMessage(Param param, const QString& text) {
    // One arg call substitutes both values in a single pass, so a "%1" or "%2" in the typed text
    // stays as it is.
    const QString said = QCoreApplication::translate("Limits", "%1不是有效数字：%2").arg(fieldName(param), text);
    // "12,000" or "1,8": a comma between the digits is the usual fault, and
    // not one a technician sees at once.
    if (text.contains(QLatin1Char(',')) || text.contains(QChar(0xFF0C)))
        return said + QCoreApplication::translate("Limits", "（数字中不能有逗号）");
    return said;
}

Checked checkValue(Param param, double asRead) {
    const Limit& l = limitOf(param);
    // Infinity and NaN skip the own rule and are left to the range step. For a step angle, 0.004
    // scales to 0.4 and rounds to 0, so its own message answers; 2.56 becomes 256, above 255, and
    // gets the range message.
    if (std::isfinite(asRead) && ownRuleRefuses(l, asRead)) return {std::nullopt, tr(l.ownMessage)};
    const auto wire = roundInRange(asRead * l.scale, l.lo, l.hi);
    if (!wire) return {std::nullopt, rangeMessage(param)};
    return {wire, {}};
}

Checked checkText(Param param, const QString& text) {
    const auto number = readWholeNumber(text.toStdString());
    if (!number) return {std::nullopt, notANumberMessage(param, text)};
    return checkValue(param, *number);
}

bool accepts(Param param, std::int64_t wire) {
    const Limit& l = limitOf(param);
    return wire >= l.lo && wire <= l.hi;
}

std::int64_t wireMax(Param param) { return (std::int64_t{1} << (8 * limitOf(param).bytes)) - 1; }

// Wider than accepts: 40000 microsteps fit two bytes, though the table accepts no more than 32767.
bool fitsWire(Param param, std::int64_t wire) { return wire >= 0 && wire <= wireMax(param); }

QString wireRangeMessage(Param param) {
    const Limit& l = limitOf(param);
    return QCoreApplication::translate("Limits", "%1超出线路可传送的范围，请输入%2-%3！")
        .arg(fieldName(param), shownBound(l, 0), shownBound(l, wireMax(param)));
}

bool shownInFractions(Param param) { return limitOf(param).scale != 1; }

bool wholeOnTheWire(Param param, double shown) {
    // From 2^53 on every double is a whole number.
    constexpr double kNoFractions = 9007199254740992.0;
    // The product may carry a rounding error: 1.1 * 100 is 110.00000000000001 in doubles. Rounding
    // to 110 and dividing back gives 1.1 again, so it counts as whole, whereas 1.805 comes back as
    // 1.8 or 1.81 and does not.
    const double wire = shown * limitOf(param).scale;
    if (!std::isfinite(wire) || std::abs(wire) >= kNoFractions) return true;
    // The wire value read back in the units shown is the number itself: the
    // decimal reading of "1.8" and 180 / 100 are the same double.
    return shownValue(param, std::llround(wire)) == shown;
}

// Nothing is checked here, so the number should already have passed wholeOnTheWire and a range
// check. llround takes halves away from zero, unlike the even rounding in checkValue; without a
// fraction the two agree.
std::int64_t wireOf(Param param, double shown) { return std::llround(shown * limitOf(param).scale); }

double shownValue(Param param, std::int64_t wire) {
    return static_cast<double>(wire) / limitOf(param).scale;
}

QString shownText(Param param, std::int64_t wire) { return shownBound(limitOf(param), wire); }

QString directionWord(std::int64_t wire) {
    return wire == 0 ? QCoreApplication::translate("Limits", "正向") : QCoreApplication::translate("Limits", "反向");
}

// The words of both languages whichever is shown, so that a value copied
// from the English window is read by the Chinese one too.
std::optional<std::int64_t> directionFromWord(const QString& word) {
    const QString w = word.trimmed();
    static const QStringList kWords[] = {
        {QString::fromUtf8("正向"), QStringLiteral("Fwd"), QStringLiteral("Forward")},
        {QString::fromUtf8("反向"), QStringLiteral("Rev"), QStringLiteral("Reverse")},
    };
    for (std::int64_t v : {0, 1}) {
        // The current translation is matched first and exactly. The fixed lists, where index v
        // holds the words for wire value v, then match either language without regard to case.
        if (w == directionWord(v)) return v;
        for (const QString& known : kWords[v])
            if (w.compare(known, Qt::CaseInsensitive) == 0) return v;
    }
    return std::nullopt;
}

std::optional<int> segmentBefore(double shown) {
    const Limit& l = limitOf(Param::CurrentSegment);
    // The number shown must round to 2-16, one above the valid segments, so the result stays in
    // 1-15: 16 gives 15, and 1 gives nothing.
    const auto n = roundInRange(shown, l.lo + 1, l.hi + 1);
    if (!n) return std::nullopt;
    return static_cast<int>(*n - 1);
}

std::optional<int> segmentAfter(double shown) {
    const Limit& l = limitOf(Param::CurrentSegment);
    // Here the range is 0-14, so 0 leads to segment 1 and 15 has no successor.
    const auto n = roundInRange(shown, l.lo - 1, l.hi - 1);
    if (!n) return std::nullopt;
    return static_cast<int>(*n + 1);
}

GroupCheck& GroupCheck::text(Param param, const QString& text) {
    // Text that is no number is stored with an empty asRead rather than refused at once; run
    // reports it and needs the text for the message.
    entries_.push_back({param, readWholeNumber(text.toStdString()), text});
    return *this;
}

GroupCheck& GroupCheck::number(Param param, double asRead) {
    entries_.push_back({param, asRead, {}});
    return *this;
}

// Each pass covers the whole list before the next begins, and the first guarantees the later ones
// a number to dereference. Entries are kept, so a second run checks them again.
bool GroupCheck::run() {
    message_.clear();
    wires_.clear();
    for (const Entry& e : entries_)
        if (!e.asRead) {
            message_ = notANumberMessage(e.param, e.text);
            return false;
        }
    for (const Entry& e : entries_) {
        const Limit& l = limitOf(e.param);
        // OutsideRange messages count as range messages and wait for the last pass. With 40000
        // microsteps followed by a distance per turn of 0, the distance's own message wins
        // although microsteps came first.
        if (l.rule != OwnRule::OutsideRange && std::isfinite(*e.asRead) && ownRuleRefuses(l, *e.asRead)) {
            message_ = tr(l.ownMessage);
            return false;
        }
    }
    for (const Entry& e : entries_) {
        const Checked c = checkValue(e.param, *e.asRead);
        if (!c.ok()) {
            message_ = c.message;
            return false;
        }
        // Pushed in entry order, so slot i belongs to the i-th value added. A later refusal leaves
        // the list incomplete, hence operator[] is valid only after run returned true.
        wires_.push_back(*c.wire);
    }
    return true;
}

}  // namespace stepper
