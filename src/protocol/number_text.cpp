#include "number_text.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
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
double readRadixConstant(const std::string& s, int base) {
    double value = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        const int d = digitValue(s[i]);
        if (d >= base) break;
        value = value * base + d;
    }
    return value;
}

}  // namespace

double readNumber(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s.push_back(c);

    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') return readRadixConstant(s, 16);
        if (s[1] == 'O' || s[1] == 'o') return readRadixConstant(s, 8);
        return 0;
    }

    // Scan the longest prefix that is a decimal number; build a clean copy
    // for strtod with 'e' as the exponent letter.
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
        if (expDigits > 0) number += exponent;
    }
    // strtod honours the C locale's decimal point, which is '.' unless the
    // program calls setlocale; parse by hand to stay independent of it.
    const std::size_t dot = number.find('.');
    if (dot != std::string::npos) {
        const char* point = std::localeconv()->decimal_point;
        if (point && point[0] != '.') number.replace(dot, 1, point);
    }
    return std::strtod(number.c_str(), nullptr);
}

double roundHalfEven(double value) { return std::nearbyint(value); }  // default mode: to nearest, ties to even

std::optional<std::int64_t> roundInRange(double value, std::int64_t lo, std::int64_t hi) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = roundHalfEven(value);
    if (rounded < static_cast<double>(lo) || rounded > static_cast<double>(hi)) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

}  // namespace stepper
