// Reads arbitrary text as a field's number and rounds it into a few integer
// ranges. Checked on every input, a field's text as the user typed it (any
// bytes, valid UTF-8 or not):
//  - a value read, when there is one, is never NaN;
//  - a rounded value, when given, lies in its range and is the value rounded
//    half to even; within the narrow ranges it is given exactly when that
//    rounding lies in the range;
//  - a text of at most 15 digits (blanks aside) reads whole as its exact
//    value, and so does &H / &O with at most 13 digits;
//  - making it plain never reads past the text, never lengthens it, and
//    leaves a text of plain ASCII as it is;
//  - it reads whole as its plain form does, bit for bit;
//  - a character that can not continue a number, appended to a text that
//    reads whole, makes it not whole;
//  - full-width forms (digits, point, signs, letters) and the ideographic
//    space read exactly as their ASCII counterparts, wherever they stand;
//  - blanks of all four kinds put between characters leave it as it reads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/number_text.h"

using stepper::plainText;
using stepper::readWholeNumber;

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

bool sameWhole(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || sameBits(*a, *b));
}

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The full-width form of a printable ASCII character (U+FF01..U+FF5E), UTF-8.
void appendFullWidth(std::string& out, char c) {
    const unsigned cp = 0xFEE0u + static_cast<unsigned char>(c);
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// The text as a Chinese input method may type it: each printable ASCII
// character for which `widen` says so in its full-width form, each blank
// then the ideographic space. Bytes of 0x80 and above stay as they are.
template <class Widen>
std::string typedWide(std::string_view text, Widen widen) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c > ' ' && c < 0x7F && widen(i)) appendFullWidth(out, c);
        else if (c == ' ' && widen(i)) out += kIdeographicSpace;
        else out.push_back(c);
    }
    return out;
}

// Characters that continue no number in any notation, nor are blanks.
constexpr std::string_view kStoppers[] = {
    "Z", ",", "x", "#", "%", "/", "G", "_", "(", "=", "\x7F",
    "\xEF\xBC\xBA",  // full-width Z
    "\xEF\xBC\x8C",  // full-width comma
    "\xE3\x80\x81",  // ideographic comma
};

void checkWhole(std::string_view text, const std::uint8_t* data, std::size_t size) {
    const std::string plain = plainText(text);
    if (plain.size() > text.size()) fail("plainText lengthened the text", text);
    bool ascii = true;
    for (char c : text) ascii = ascii && isAscii(c);
    if (ascii && plain != text) fail("plainText changed a text of plain ASCII", text);

    const std::optional<double> whole = readWholeNumber(text);
    if (whole && std::isnan(*whole)) fail("read whole as NaN", text);
    if (!sameWhole(readWholeNumber(plain), whole)) fail("read whole otherwise than its plain form", text);
    if (whole) checkRounding(*whole, text);

    const double decimal = exactDecimal(text);
    if (decimal >= 0 && !sameWhole(whole, decimal)) fail("a text of up to 15 digits did not read whole as its value", text);
    const double radix = exactRadix(text);
    if (radix >= 0 && !sameWhole(whole, radix)) fail("a short &H/&O constant did not read whole as its value", text);

    if (whole) {
        for (std::string_view stop : kStoppers) {
            std::string longer(text);
            longer += stop;
            if (readWholeNumber(longer)) fail("still read whole with a character after the number", longer);
        }
    }

    // Full-width forms everywhere, then at places the text picks.
    const std::string allWide = typedWide(text, [](std::size_t) { return true; });
    const unsigned seed = size ? data[size - 1] : 0u;
    const std::string someWide =
        typedWide(text, [&](std::size_t i) { return ((data[i] ^ seed) + i * 7u) % 3u != 0; });
    for (const std::string& wide : {allWide, someWide}) {
        if (plainText(wide) != plain) fail("full-width forms did not become their ASCII counterparts", wide);
        if (!sameWhole(readWholeNumber(wide), whole)) fail("full-width forms read whole differently", wide);
    }

    // Blanks, the ideographic space among them, put between characters; never
    // inside the bytes of one character, so only after ASCII.
    static const std::string_view kBlanks[] = {" ", "\t", "\n", kIdeographicSpace};
    std::string spread;
    for (std::size_t i = 0; i <= size; ++i) {
        if ((i == 0 || isAscii(text[i - 1])) && (i == size || data[i] % 2 == 0))
            spread += kBlanks[(i + (i < size ? data[i] / 2 : seed)) % 4];
        if (i < size) spread.push_back(text[i]);
    }
    if (!sameWhole(readWholeNumber(spread), whole)) fail("blanks between characters changed how the text reads whole", spread);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkWhole(text, data, size);
    return 0;
}
