// Reads arbitrary text as a number and rounds it into a few integer widths.
// Checked on every input:
//  - the value is never NaN;
//  - a rounded value, when given, lies in its range and is the value rounded
//    half to even; within the narrow widths it is given exactly when that
//    rounding lies in the range;
//  - a text of at most 15 digits (blanks aside) reads as its exact value, and
//    so does &H / &O with at most 13 digits;
//  - blanks, tabs and line feeds inserted anywhere leave the value unchanged;
//  - a character that can not continue a number, appended, changes nothing.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/number_text.h"

using stepper::readNumber;

namespace {

void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "FAILED: %s\ntext (%zu bytes): \"", what, text.size());
    for (unsigned char c : text) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\"\n");
    std::abort();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

struct Range { std::int64_t lo, hi; bool narrow; };
const Range kRanges[] = {
    {0, 255, true},
    {-32768, 32767, true},
    {INT32_MIN, INT32_MAX, true},
    {0, 0xFFFFFF, true},
    {INT64_MIN, INT64_MAX, false},  // the widest range the signature admits
    {0, (std::int64_t{1} << 60) - 1, false},  // a bound a double can not hold
};

void checkRounding(double v, std::string_view text) {
    const double r = stepper::roundHalfEven(v);
    if (std::isfinite(v)) {
        if (r != std::floor(r)) fail("roundHalfEven gave a non-integer", text);
        const double gap = std::fabs(r - v);
        if (gap > 0.5) fail("roundHalfEven moved more than a half", text);
        if (gap == 0.5 && std::fmod(r, 2.0) != 0) fail("a half was not rounded to even", text);
    } else if (!sameBits(r, v)) {
        fail("roundHalfEven changed an infinity", text);
    }
    for (const Range& range : kRanges) {
        const auto got = stepper::roundInRange(v, range.lo, range.hi);
        if (!std::isfinite(v)) {
            if (got) fail("roundInRange accepted an infinity", text);
            continue;
        }
        if (got && (*got < range.lo || *got > range.hi)) fail("roundInRange result outside its range", text);
        if (got && static_cast<double>(*got) != r) fail("roundInRange result is not the rounded value", text);
        if (range.narrow && !got && r >= static_cast<double>(range.lo) && r <= static_cast<double>(range.hi))
            fail("roundInRange refused a value inside its range", text);
    }
}

// Digits only, blanks aside: the exact value, or -1 when the text is not such.
double exactDecimal(std::string_view text) {
    std::int64_t value = 0;
    int digits = 0;
    for (char c : text) {
        if (isBlank(c)) continue;
        if (c < '0' || c > '9' || ++digits > 15) return -1;
        value = value * 10 + (c - '0');
    }
    return digits > 0 ? static_cast<double>(value) : -1;
}

// "&H" or "&O" and nothing but at most 13 digits of that base, blanks aside.
double exactRadix(std::string_view text) {
    std::string s;
    for (char c : text)
        if (!isBlank(c)) s.push_back(c);
    if (s.size() < 3 || s.size() > 15 || s[0] != '&') return -1;
    int base = 0;
    if (s[1] == 'H' || s[1] == 'h') base = 16;
    if (s[1] == 'O' || s[1] == 'o') base = 8;
    if (base == 0) return -1;
    std::int64_t value = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        const char c = s[i];
        int d = 99;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d >= base) return -1;
        value = value * base + d;
    }
    return static_cast<double>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double v = readNumber(text);
    if (std::isnan(v)) fail("read as NaN", text);
    checkRounding(v, text);

    const double decimal = exactDecimal(text);
    if (decimal >= 0 && v != decimal) fail("a text of up to 15 digits did not read as its exact value", text);
    const double radix = exactRadix(text);
    if (radix >= 0 && v != radix) fail("a short &H/&O constant did not read as its exact value", text);

    // Blanks spread through the text, at places and of kinds the text itself picks.
    std::string spread;
    const unsigned step = size ? 1u + data[0] % 3u : 1u;
    static const char kBlanks[] = {' ', '\t', '\n'};
    spread.push_back(kBlanks[size % 3]);
    for (std::size_t i = 0; i < size; ++i) {
        spread.push_back(text[i]);
        if (i % step == 0) spread.push_back(kBlanks[(data[i] + i) % 3]);
    }
    if (!sameBits(readNumber(spread), v)) fail("inserting blanks changed the value", text);

    // 'Z' is neither a digit of any base nor an exponent letter.
    std::string extended(text);
    extended.push_back('Z');
    if (!sameBits(readNumber(extended), v)) fail("trailing text changed the value", text);
    return 0;
}
