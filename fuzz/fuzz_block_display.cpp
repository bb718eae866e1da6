// Shows a parameter block made from the input (zeros past its end) and checks
// every shown value against the block's layout: the header, and segment n for
// n from -1 to 17 (nothing outside 1 to 15). Each number is plain decimal
// without leading zeros, equal to the unsigned value at its offset, and reads
// back to it through readNumber; the step angle in degrees is exactly the
// byte's hundredths; the direction is item 0 for a zero byte, else item 1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "model/parameter_block.h"
#include "protocol/number_text.h"

using namespace stepper;

namespace {

enum class Kind { Byte, Word16, Word24, StepAngle, Direction };
struct Field { const char* control; std::size_t offset; Kind kind; };

// In the order the window fills them.
const Field kHeader[] = {
    {"Text3", 0, Kind::Word16}, {"Text1", 2, Kind::StepAngle}, {"Text10", 3, Kind::Byte},
    {"Text5", 4, Kind::Word24}, {"Text16", 9, Kind::Byte},     {"Text18", 7, Kind::Byte},
    {"Text19", 8, Kind::Byte},  {"Text17", 10, Kind::Byte},
};
const Field kSegment[] = {
    {"Text6", 0, Kind::Word16}, {"Text11", 2, Kind::Word16}, {"Text8", 4, Kind::Word16},
    {"Combo3", 6, Kind::Direction}, {"Text7", 7, Kind::Word24}, {"Text12", 10, Kind::Byte},
    {"Text13", 11, Kind::Word24}, {"Text14", 14, Kind::Byte}, {"Text15", 15, Kind::Byte},
};

[[noreturn]] void fail(const char* what, const char* control, const std::string& text, int segment) {
    std::fprintf(stderr, "FAILED: %s: %s shows \"%s\" (segment %d)\n", what, control, text.c_str(), segment);
    std::abort();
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
        if (std::strcmp(shown[i].control, f.control) != 0) fail("value shown in the wrong field, expected", f.control, shown[i].control, segment);
        const std::size_t at = base + f.offset;
        long long want = block[at];
        if (f.kind == Kind::Word16) want += block[at + 1] * 256LL;
        if (f.kind == Kind::Word24) want += block[at + 1] * 256LL + block[at + 2] * 65536LL;
        switch (f.kind) {
        case Kind::Direction:
            if (text != (want == 0 ? kForward : kReverse)) fail("wrong direction item", f.control, text, segment);
            break;
        case Kind::StepAngle:
            if (degreesInHundredths(text) != want) fail("step angle is not the byte in hundredths", f.control, text, segment);
            if (std::lround(readNumber(text) * 100) != want) fail("step angle does not read back", f.control, text, segment);
            break;
        default:
            if (plainDecimal(text) != want) fail("not the value at its offset in plain decimal", f.control, text, segment);
            if (readNumber(text) != double(want)) fail("does not read back as its value", f.control, text, segment);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ParameterBlock block{};
    std::copy_n(data, std::min(size, block.size()), block.begin());

    check(block, 0, kHeader, std::size(kHeader), headerValues(block), 0);
    for (int n = -1; n <= 17; ++n) {
        const auto shown = segmentValues(block, n);
        if (n < 1 || n > kMaxSegments) {
            if (!shown.empty()) fail("values shown for a segment outside 1 to 15", "-", "", n);
            continue;
        }
        check(block, 11 + 16 * std::size_t(n - 1), kSegment, std::size(kSegment), shown, n);
    }
    return 0;
}
