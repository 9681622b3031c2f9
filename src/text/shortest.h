// The shortest decimal text of a number: the text of the summary files.
//
// A finite value becomes the shortest decimal text that reads back to the
// same value (std::to_chars without a format: the fewest significant digits,
// then the shorter of the plain and the exponent form); infinity is "inf" or
// "-inf" and not a number is "nan", without a sign whatever its sign bit.
// A float and a double of the same value may have different texts: the
// float's is the shortest among floats.
//   float:  12577113 -> "12577113", 0.1f -> "0.1", 1e7f -> "1e+07",
//           -0.0f -> "-0", 1e-45f -> "1e-45"
//   double: 0.1 -> "0.1", double(0.1f) -> "0.10000000149011612"
// The floating-point flags are left as they were (a subnormal value would
// raise the denormal flag, which the note at a stop would name).
#pragma once

#include <charconv>
#include <string>

namespace velmaro {

// Longest text: "-1.1754942e-38" (14) for a float,
// "-2.2250738585072014e-308" (24) for a double.
constexpr int shortest_float_width = 16;
constexpr int shortest_double_width = 32;

// Writes the text to out and returns its length.
int shortest(char* out, float x);
int shortest(char* out, double x);

std::string shortest(float x);
std::string shortest(double x);

// A number to `digits` significant digits (1 to 17), rounded from its exact
// binary value to nearest, exact ties to even (std::to_chars), for reading:
// plain decimal form with its significant trailing zeros, the exponent form
// below 1e-5 and from 1e15 on; "NaN", "Infinity" and "-Infinity" as the
// text reports write them; zero is "0". A float is rounded from its own
// value, not from its shortest text (9.9995f is 9.99950027...):
//   (54.42708f, 4) -> "54.43"     (9.9995f, 4) -> "10.00"   (0.125, 2) -> "0.12"
//   (12577113, 4) -> "12580000"   (2.5, 4) -> "2.500"        (1e-7f, 3) -> "1.00e-07"
// The floating-point flags are left as they were.
std::string significant(double x, int digits);
inline std::string significant(float x, int digits) { return significant(static_cast<double>(x), digits); }

// The decimal text of a whole number: 4001 -> "4001".
template <class Int>
std::string integer_text(Int n) {
  char digits[24];
  return {digits, std::to_chars(digits, digits + sizeof digits, n).ptr};
}

}  // namespace velmaro
