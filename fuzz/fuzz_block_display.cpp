// Shows a parameter block made from the input (zeros past its end) and checks
// every shown value against the block's layout, written out here once more:
// the header, and segment n for n from -1 to 17 (nothing outside 1 to 15).
// Each value goes to its parameter, in the order the window fills them. Each
// number is plain decimal without leading zeros, equal to the unsigned value
// at its offset (least significant byte first), and reads back to it through
// readWholeNumber; the step angle in degrees is exactly the byte's hundredths; the
// direction is item 0 for a zero byte, else item 1. blockValue gives the same
// numbers, and the tables of parameter_block.h describe the same layout.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "model/param.h"
#include "model/parameter_block.h"
#include "protocol/number_text.h"

using namespace stepper;

namespace {

enum class Kind { Byte, Word16, Word24, StepAngle, Direction };
struct Field { Param param; const char* name; std::size_t offset; Kind kind; };

// In the order the window fills them.
const Field kHeader[] = {
    {Param::Microsteps, "Microsteps", 0, Kind::Word16},
    {Param::StepAngle, "StepAngle", 2, Kind::StepAngle},
    {Param::SegmentCount, "SegmentCount", 3, Kind::Byte},
    {Param::DistancePerRev, "DistancePerRev", 4, Kind::Word24},
    {Param::SegmentLoops, "SegmentLoops", 9, Kind::Byte},
    {Param::FirstSegment, "FirstSegment", 7, Kind::Byte},
    {Param::LastSegment, "LastSegment", 8, Kind::Byte},
    {Param::ProjectLoops, "ProjectLoops", 10, Kind::Byte},
};
const Field kSegment[] = {
    {Param::StartFrequency, "StartFrequency", 0, Kind::Word16},
    {Param::AccelFrequency, "AccelFrequency", 2, Kind::Word16},
    {Param::RunSpeedRpm, "RunSpeedRpm", 4, Kind::Word16},
    {Param::Direction, "Direction", 6, Kind::Direction},
    {Param::RunDistance, "RunDistance", 7, Kind::Word24},
    {Param::OutputSetting, "OutputSetting", 10, Kind::Byte},
    {Param::DelayMs, "DelayMs", 11, Kind::Word24},
    {Param::StartPort, "StartPort", 14, Kind::Byte},
    {Param::StopPort, "StopPort", 15, Kind::Byte},
};

[[noreturn]] void fail(const char* what, const char* param, const std::string& text, int segment) {
    std::fprintf(stderr, "FAILED: %s: %s shows \"%s\" (segment %d)\n", what, param, text.c_str(), segment);
    std::abort();
}

// The name of a parameter of the tables above, for messages.
const char* nameOf(Param p) {
    for (const Field& f : kHeader)
        if (f.param == p) return f.name;
    for (const Field& f : kSegment)
        if (f.param == p) return f.name;
    return "(a parameter of no block field)";
}

FieldKind fieldKind(Kind k) {
    switch (k) {
    case Kind::Word16: return FieldKind::Word16;
    case Kind::Word24: return FieldKind::Word24;
    case Kind::StepAngle: return FieldKind::StepAngle;
    case Kind::Direction: return FieldKind::Direction;
    default: return FieldKind::Byte;
    }
}

// The published tables describe the layout above, field for field.
void checkTable(const std::vector<BlockField>& table, const Field* fields, std::size_t count, const char* which) {
    if (table.size() != count) fail("the table has another number of fields", which, std::to_string(table.size()), 0);
    for (std::size_t i = 0; i < count; ++i) {
        const BlockField& t = table[i];
        if (t.param != fields[i].param) fail("the table puts another parameter here, expected", fields[i].name, nameOf(t.param), 0);
        if (t.offset != fields[i].offset) fail("the table has another offset", fields[i].name, std::to_string(t.offset), 0);
        if (t.kind != fieldKind(fields[i].kind)) fail("the table has another kind", fields[i].name, "", 0);
    }
}

// Plain decimal digits without leading zeros; -1 when the text is not that.
long long plainDecimal(const std::string& s) {
    if (s.empty() || s.size() > 12 || (s.size() > 1 && s[0] == '0')) return -1;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Degrees as "I", "I.F" or "I.FF" (no trailing zero) in hundredths; -1 otherwise.
long long degreesInHundredths(const std::string& s) {
    const std::size_t dot = s.find('.');
    const long long whole = plainDecimal(s.substr(0, dot));
    if (whole < 0) return -1;
    if (dot == std::string::npos) return whole * 100;
    const std::string frac = s.substr(dot + 1);
    if (frac.empty() || frac.size() > 2 || frac.back() == '0' || plainDecimal("1" + frac) < 0) return -1;
    return whole * 100 + std::stol(frac.size() == 1 ? frac + "0" : frac);
}

void check(const ParameterBlock& block, std::size_t base, const Field* fields, std::size_t count,
           const std::vector<ShownValue>& shown, int segment) {
    if (shown.size() != count) fail("wrong number of values", "-", std::to_string(shown.size()), segment);
    for (std::size_t i = 0; i < count; ++i) {
        const Field& f = fields[i];
        const std::string& text = shown[i].text;
        if (shown[i].param != f.param) fail("value shown for the wrong parameter, expected", f.name, nameOf(shown[i].param), segment);
        const std::size_t at = base + f.offset;
        long long want = block[at];
        if (f.kind == Kind::Word16) want += block[at + 1] * 256LL;
        if (f.kind == Kind::Word24) want += block[at + 1] * 256LL + block[at + 2] * 65536LL;
        if (blockValue(block, at, fieldKind(f.kind)) != static_cast<unsigned long long>(want))
            fail("blockValue is not the value at its offset", f.name, std::to_string(blockValue(block, at, fieldKind(f.kind))), segment);
        switch (f.kind) {
        case Kind::Direction:
            if (text != (want == 0 ? kForward : kReverse)) fail("wrong direction item", f.name, text, segment);
            break;
        case Kind::StepAngle:
            if (degreesInHundredths(text) != want) fail("step angle is not the byte in hundredths", f.name, text, segment);
            if (std::lround(readWholeNumber(text).value_or(-1) * 100) != want)
                fail("step angle does not read back", f.name, text, segment);
            break;
        default:
            if (plainDecimal(text) != want) fail("not the value at its offset in plain decimal", f.name, text, segment);
            if (readWholeNumber(text) != double(want)) fail("does not read back as its value", f.name, text, segment);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool tablesChecked = (checkTable(kHeaderFields, kHeader, std::size(kHeader), "header"),
                                       checkTable(kSegmentFields, kSegment, std::size(kSegment), "segment"), true);
    (void)tablesChecked;
    ParameterBlock block{};
    std::copy_n(data, std::min(size, block.size()), block.begin());

    check(block, 0, kHeader, std::size(kHeader), headerValues(block), 0);
    for (int n = -1; n <= 17; ++n) {
        const auto shown = segmentValues(block, n);
        if (n < 1 || n > kMaxSegments) {
            if (!shown.empty()) fail("values shown for a segment outside 1 to 15", "-", "", n);
            continue;
        }
        const std::size_t base = 11 + 16 * std::size_t(n - 1);
        if (segmentOffset(n) != base) fail("segmentOffset is not where the record lies", "-", std::to_string(segmentOffset(n)), n);
        check(block, base, kSegment, std::size(kSegment), shown, n);
    }
    return 0;
}
