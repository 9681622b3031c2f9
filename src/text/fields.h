// Room text/: numbers and text: number fields, the conversions of texts to
// numbers, free-format reading and writing, the shortest texts, the decoding
// of a table's bytes and the program's one UTF-8 rule; it returns its results
// and a failure as a value, and ends nothing.
//
// Number fields of the output lines, and free-format output.
//
// Every number the program writes becomes text here. Fields are formed from
// the exact binary value of the 32-bit float (never from a decimal reading of
// it), rounded to nearest with exact ties going to the even digit.
#pragma once

#include <cstdint>

namespace velmaro {

// Integer field Iw: right-aligned, minus sign for a negative value, w
// asterisks when the digits do not fit. Writes exactly w characters to out
// and returns w.
//   I4:  25 -> "  25", -999 -> "-999", 10000 -> "****", -1000 -> "****"
int field_i(char* out, int w, std::int32_t n);

// Fixed-point field Fw.d: right-aligned, minus sign whenever the sign bit is
// set (-0.001 in F5.2 is "-0.00"), a 0 before the point only when a column is
// left for it, w asterisks when it does not fit, and Inf / Infinity / NaN by
// width for values that are not finite. Writes exactly w characters to out
// and returns w.
//   F4.2:  2 -> "2.00", -0.5 -> "-.50", 10 -> "****"
//   F5.2:  0.125 -> " 0.12", 2.675f -> " 2.67", 99.995f -> "*****"
//   F15.6: +inf -> "       Infinity"
int field_f(char* out, int w, int d, float x);

// Width of a free-format float item.
constexpr int free_item_width = 16;

// One float item of a free-format line: exactly 16 characters.
// Zero and magnitudes from 0.100000001 below 10^9 in fixed point with 9
// significant digits, right-aligned in 12 characters and 4 blanks after;
// other magnitudes in scientific form d.ddddddddE+xx right-aligned in 16;
// NaN, Infinity, -Infinity right-aligned in 16.
//   1 -> "  1.00000000    ", 0.1f -> " 0.100000001    ",
//   123456789 -> "  123456792.    ", 1e-5f -> "  9.99999975E-06"
int free_item(char* out, float x);

// A free-format line of n float items: one blank, then the items separated
// by one blank. Returns the length, 1 + 17 * n - 1 for n > 0 (68 for 4), 0
// for n = 0.
int free_floats(char* out, const float* values, int n);

}  // namespace velmaro
