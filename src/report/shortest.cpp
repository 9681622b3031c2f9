#include "report/shortest.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/fpenv.h"

namespace velmaro {

namespace {

// The special texts; a finite value's come from std::to_chars.
constexpr const char* text_nan = "nan";
constexpr const char* text_inf = "inf";
constexpr const char* text_minus_inf = "-inf";

int copy(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return static_cast<int>(n);
}

// 1. Not finite: the bits say which special text (no floating-point
//    instruction sees the value). 2. Finite: std::to_chars, with the flags
//    put back afterwards.
template <typename Bits, typename Float>
int shortest_of(char* out, int width, Float x, Bits exponent_mask, Bits fraction_mask) {
  Bits b;
  std::memcpy(&b, &x, sizeof b);
  const bool negative = (b >> (sizeof(Bits) * 8 - 1)) != 0;
  if ((b & exponent_mask) == exponent_mask) {
    if ((b & fraction_mask) != 0) return copy(out, text_nan);
    return copy(out, negative ? text_minus_inf : text_inf);
  }
  const unsigned flags = fp_flags();
  const std::to_chars_result r = std::to_chars(out, out + width, x);
  fp_restore(flags);
  return static_cast<int>(r.ptr - out);
}

}  // namespace

int shortest(char* out, float x) {
  return shortest_of<std::uint32_t>(out, shortest_float_width, x, 0x7f800000u, 0x007fffffu);
}

int shortest(char* out, double x) {
  return shortest_of<std::uint64_t>(out, shortest_double_width, x, 0x7ff0000000000000u,
                                    0x000fffffffffffffu);
}

std::string shortest(float x) {
  char out[shortest_float_width];
  return std::string(out, static_cast<std::size_t>(shortest(out, x)));
}

std::string shortest(double x) {
  char out[shortest_double_width];
  return std::string(out, static_cast<std::size_t>(shortest(out, x)));
}

}  // namespace velmaro
