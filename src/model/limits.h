#pragma once
// Every parameter the controller stores, with the field that shows it, its
// width on the wire, the values it accepts and the words a refusal uses. The
// window's buttons, the project file and the command-line tool all check
// through this one table, so they refuse the same things with the same words;
// a value that passes is converted to its wire form here, once.
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/param.h"

namespace stepper {

// When a parameter's own message, rather than the range message, refuses it.
enum class OwnRule {
    None,
    ZeroAsReadOrRounded,  // the number as typed, or as rounded, is 0
    NotPositiveAsRead,    // the number as typed is 0 or less
    NegativeAsRead,       // the number as typed is below 0
    NotPositiveRounded,   // the rounded number is 0 or less
    AboveHighRounded,     // the rounded number is above the highest accepted
    OutsideRange,         // any value outside the range: the own message replaces the range message
};

struct Limit {
    Param param;
    const char* key;    // its key in a project file
    const char* field;  // the window's label, without its colon
    int bytes;          // width on the wire
    std::int64_t lo, hi;  // accepted, in wire units
    int scale;          // wire units per unit shown (hundredths of a degree: 100)
    OwnRule rule;
    const char* ownMessage;  // the parameter's own refusal, or nullptr
};

const Limit& limitOf(Param param);

// The field's name as the window shows it, translated.
QString fieldName(Param param);
// "<field>超出范围，请输入<lo>-<hi>！", the range in the units shown.
QString rangeMessage(Param param);
// "<field>不是有效数字：<text>", and that a number has no comma when the text has one.
QString notANumberMessage(Param param, const QString& text);

// The wire value of a number, or the message that refuses it. `asRead` is
// the number as typed, before rounding (halves to the even neighbour).
struct Checked {
    std::optional<std::int64_t> wire;
    QString message;
    bool ok() const { return wire.has_value(); }
};
Checked checkValue(Param param, double asRead);
// The same for a field's text: first whether it is wholly one number.
Checked checkText(Param param, const QString& text);
// True when a wire value lies in the accepted range.
bool accepts(Param param, std::int64_t wire);
// The largest value the parameter's field can carry on the wire, whatever
// the window accepts: 255 for one byte, 65535 for two.
std::int64_t wireMax(Param param);
// True when a value fits its field on the wire (0 to wireMax).
bool fitsWire(Param param, std::int64_t wire);
// "<field>超出线路可传送的范围，请输入<lo>-<hi>！" in the units shown.
QString wireRangeMessage(Param param);

// Whether a parameter is shown in fractions of a unit (the step angle, in
// hundredths of a degree) rather than whole numbers.
bool shownInFractions(Param param);
// True when a number in the units shown is a whole number of wire units:
// 1.8 degrees is 180 hundredths, 1.805 is none; 2.5 revolutions is none.
// The sheet, the project file and its schema all decide it here. A number
// too large to hold a fraction, or not finite, is left to the range check.
bool wholeOnTheWire(Param param, double shown);
// The wire value of such a number (180 for 1.8 degrees).
std::int64_t wireOf(Param param, double shown);

// A wire value in the units shown: 180 hundredths are 1.8 degrees.
double shownValue(Param param, std::int64_t wire);
// A wire value as text in the units shown ("1.8", "40000").
QString shownText(Param param, std::int64_t wire);

// The direction as the window shows it: "正向" for 0, "反向" otherwise
// (translated); and back from such a word in either language ("正向",
// "Fwd" or "forward" is 0), whichever is shown.
QString directionWord(std::int64_t wire);
std::optional<std::int64_t> directionFromWord(const QString& word);

// Paging through a project's segments from the one a field shows (a number
// as typed): the segment before it, or after it, when that is a segment.
// From one past the last, the one before is the last.
std::optional<int> segmentBefore(double shown);
std::optional<int> segmentAfter(double shown);

// Checks several values of one command together, the way a button does: a
// parameter's own message before any range message, the first refusal wins.
class GroupCheck {
public:
    // Adds a field's text; returns this parameter's slot.
    GroupCheck& text(Param param, const QString& text);
    GroupCheck& number(Param param, double asRead);
    // Runs the checks once every field is in. True when all pass.
    bool run();
    const QString& message() const { return message_; }
    // The wire value of the i-th parameter added (after run() passed).
    std::int64_t operator[](std::size_t i) const { return wires_[i]; }

private:
    struct Entry {
        Param param;
        std::optional<double> asRead;
        QString text;
    };
    std::vector<Entry> entries_;
    std::vector<std::int64_t> wires_;
    QString message_;
};

}  // namespace stepper
