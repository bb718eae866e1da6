#include "number_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace stepper {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// "&H1F" or "&O17": digits of the given base after the two-character prefix.
// `used` is the number of characters that belong to the constant.
double readRadixConstant(const std::string& s, int base, std::size_t& used) {
    double value = 0;
    std::size_t i = 2;
    for (; i < s.size(); ++i) {
        const int d = digitValue(s[i]);
        if (d >= base) break;
        value = value * base + d;
    }
    used = i > 2 ? i : 0;
    return value;
}

// The power of ten of the first significant digit of a clean decimal number
// ("[+-]digits[.digits][e[+-]digits]"), the exponent clamped far beyond any
// double. Used only to tell overflow from underflow.
long decimalMagnitude(const std::string& number) {
    long position = 0;  // of the first significant digit, relative to the point
    bool seen = false, afterPoint = false;
    std::size_t i = 0;
    for (; i < number.size() && number[i] != 'e'; ++i) {
        const char c = number[i];
        if (c == '.') { afterPoint = true; continue; }
        if (!isDigit(c)) continue;
        if (!afterPoint) { if (seen || c != '0') { seen = true; ++position; } }
        else if (!seen) { --position; if (c != '0') { seen = true; ++position; } }
    }
    long exponent = 0;
    if (i < number.size()) {
        const bool negative = i + 1 < number.size() && number[i + 1] == '-';
        for (++i; i < number.size(); ++i)
            if (isDigit(number[i]) && exponent < 100000) exponent = exponent * 10 + (number[i] - '0');
        if (negative) exponent = -exponent;
    }
    return position + exponent;
}

// The leading number of a text whose blanks are gone; `used` is how many
// characters it took (0 when there is no number, which reads as 0).
double readLeadingNumber(const std::string& s, std::size_t& used) {
    used = 0;
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') return readRadixConstant(s, 16, used);
        if (s[1] == 'O' || s[1] == 'o') return readRadixConstant(s, 8, used);
        return 0;
    }

    // Scan the longest prefix that is a decimal number; build a clean copy
    // with 'e' as the exponent letter.
    std::string number;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number.push_back(s[i++]);
    std::size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) { number.push_back(s[i++]); ++mantissaDigits; }
    if (i < s.size() && s[i] == '.') {
        number.push_back(s[i++]);
        while (i < s.size() && isDigit(s[i])) { number.push_back(s[i++]); ++mantissaDigits; }
    }
    if (mantissaDigits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
        std::size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) { exponent.push_back(s[j++]); ++expDigits; }
        if (expDigits > 0) {
            number += exponent;
            i = j;
        }
    }
    used = i;
    // from_chars reads '.' as the point whatever the locale; it takes no '+'.
    const char* first = number.data() + (number[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Out of a double's range: too large reads as infinity, too small as 0.
        const bool negative = number[0] == '-';
        return decimalMagnitude(number) > 0 ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    }
    return value;
}

std::string withoutBlanks(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);
    return s;
}

}  // namespace

std::string plainText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        // Full-width forms U+FF01..U+FF5E are EF BC 81..BF and EF BD 80..9E;
        // the ideographic space U+3000 is E3 80 80.
        if (b0 == 0xEF && i + 2 < utf8.size()) {
            const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
            const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
            const unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0xFF01 && cp <= 0xFF5E) {
                out.push_back(static_cast<char>(cp - 0xFEE0));
                i += 2;
                continue;
            }
        }
        if (b0 == 0xE3 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
            static_cast<unsigned char>(utf8[i + 2]) == 0x80) {
            out.push_back(' ');
            i += 2;
            continue;
        }
        out.push_back(utf8[i]);
    }
    return out;
}

std::optional<double> readWholeNumber(std::string_view utf8) {
    const std::string s = withoutBlanks(plainText(utf8));
    std::size_t used = 0;
    const double value = readLeadingNumber(s, used);
    if (used == 0 || used != s.size()) return std::nullopt;
    return value;
}

double roundHalfEven(double value) { return std::nearbyint(value); }  // default mode: to nearest, ties to even

std::optional<std::int64_t> roundInRange(double value, std::int64_t lo, std::int64_t hi) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = roundHalfEven(value);
    // Compare as integers: a wide bound such as INT64_MAX has no exact double.
    if (rounded < -0x1p63 || rounded >= 0x1p63) return std::nullopt;
    const auto n = static_cast<std::int64_t>(rounded);
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

}  // namespace stepper
