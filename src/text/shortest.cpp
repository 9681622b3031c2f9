#include "text/shortest.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/bits.h"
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
template <typename Float>
int shortest_of(char* out, int width, Float x) {
  const auto b = bits_of(x);
  if (is_nan_bits(b)) return copy(out, text_nan);
  if (is_infinite_bits(b)) return copy(out, has_sign(b) ? text_minus_inf : text_inf);
  const FlagKeeper keep;
  const std::to_chars_result r = std::to_chars(out, out + width, x);
  return static_cast<int>(r.ptr - out);
}

}  // namespace

int shortest(char* out, float x) {
  return shortest_of(out, shortest_float_width, x);
}

int shortest(char* out, double x) {
  return shortest_of(out, shortest_double_width, x);
}

std::string shortest(float x) {
  char out[shortest_float_width];
  return std::string(out, static_cast<std::size_t>(shortest(out, x)));
}

std::string shortest(double x) {
  char out[shortest_double_width];
  return std::string(out, static_cast<std::size_t>(shortest(out, x)));
}

std::string significant(double x, int digits) {
  // 1. The special texts, by the bits.
  const std::uint64_t b = bits_of(x);
  if (is_nan_bits(b)) return "NaN";
  if (is_infinite_bits(b)) return has_sign(b) ? "-Infinity" : "Infinity";
  if (magnitude_of(b) == 0) return "0";
  // 2. The rounded digits and their exponent: d.ddde+XX.
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  char text[40];
  std::to_chars_result r;
  {
    const FlagKeeper keep;
    r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, digits - 1);
  }
  const std::string_view all(text, static_cast<std::size_t>(r.ptr - text));
  const std::size_t e_at = all.find('e');
  int exponent = 0;
  std::from_chars(all.data() + e_at + (all[e_at + 1] == '+' ? 2 : 1), all.data() + all.size(), exponent);
  if (exponent < -5 || exponent >= 15) return std::string(all);
  // 3. Plain form: the digits with the point where the exponent puts it.
  std::string out;
  if ((b >> 63) != 0) out += '-';
  std::string d;
  for (const char c : all.substr(0, e_at))
    if (c >= '0' && c <= '9') d += c;
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += d;
    return out;
  }
  const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
  if (d.size() <= whole) {
    out += d;
    out.append(whole - d.size(), '0');
    return out;
  }
  out += d.substr(0, whole);
  out += '.';
  out += d.substr(whole);
  return out;
}

}  // namespace velmaro
