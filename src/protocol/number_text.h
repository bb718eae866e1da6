#pragma once
// Reading a text field as a number, the way every field of the tool is read,
// and rounding such a number into a range of integers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stepper {

// The text of a field as the user typed it, UTF-8, made plain: full-width
// digits, point, signs and letters (as a Chinese input method types them)
// become their ordinary forms, and the ideographic space a blank.
std::string plainText(std::string_view utf8);

// The field's number when the text, made plain and with blanks, tabs and
// line feeds dropped anywhere, is exactly one number and nothing else: a
// decimal number (optional sign, digits, optional point and digits, optional
// exponent E or D with optional sign and digits) or a hexadecimal (&H) or
// octal (&O) constant. "12,000", "12abc", "1,8", "3e" and an empty field give
// nothing. The decimal point is always '.', whatever the locale. A number
// too large for a double reads as +/- infinity, which no range of integers
// accepts; one too small as 0.
std::optional<double> readWholeNumber(std::string_view utf8);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4), and returns nothing when the result lies outside [lo, hi]
// (or the number is not finite). Nothing is ever wrapped.
std::optional<std::int64_t> roundInRange(double value, std::int64_t lo, std::int64_t hi);

// The nearest integer, halves to the even neighbour; infinities stay.
double roundHalfEven(double value);

}  // namespace stepper
