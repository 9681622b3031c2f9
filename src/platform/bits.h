// The bits of a float or a double, and the float of given bits: for looking
// at a value without a floating-point instruction (which a subnormal operand
// would flag, and a NaN might). Every room that looks at the bits takes the
// masks and the tests from here.
#pragma once

#include <cstdint>
#include <cstring>

namespace velmaro {

// A float's bits: the sign, then 8 bits of biased exponent and 23 of
// fraction. Infinity has every exponent bit and no fraction bit, a NaN every
// exponent bit and some fraction bit; so among magnitudes (the bits without
// the sign), which order like the values, those above infinity's are NaNs.
//   1.0f -> 0x3f800000   -0.0f -> 0x80000000   the smallest subnormal -> 0x00000001
constexpr std::uint32_t sign_bit = 0x80000000u;
constexpr std::uint32_t exponent_mask = 0x7f800000u;
constexpr std::uint32_t fraction_mask = 0x007fffffu;
constexpr std::uint32_t hidden_bit = 0x00800000u;      // the leading 1 a normal value leaves out
constexpr std::uint32_t infinity_bits = exponent_mask;  // +infinity
constexpr std::uint32_t quiet_nan_bits = 0x7fc00000u;   // the quiet NaN of positive sign

// The same fields of a double: 11 bits of exponent, 52 of fraction.
constexpr std::uint64_t sign_bit64 = 0x8000000000000000u;
constexpr std::uint64_t exponent_mask64 = 0x7ff0000000000000u;
constexpr std::uint64_t fraction_mask64 = 0x000fffffffffffffu;
constexpr std::uint64_t infinity_bits64 = exponent_mask64;

inline std::uint32_t bits_of(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline float from_bits(std::uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The bits without the sign.
constexpr std::uint32_t magnitude_of(std::uint32_t b) { return b & ~sign_bit; }
constexpr std::uint64_t magnitude_of(std::uint64_t b) { return b & ~sign_bit64; }

// Whether the sign bit is set: below zero, -0 and a NaN of negative sign.
constexpr bool has_sign(std::uint32_t b) { return (b & sign_bit) != 0; }
constexpr bool has_sign(std::uint64_t b) { return (b & sign_bit64) != 0; }

// Whether the bits are a NaN's; and whether a value is NaN, by its bits.
constexpr bool is_nan_bits(std::uint32_t b) { return magnitude_of(b) > infinity_bits; }
constexpr bool is_nan_bits(std::uint64_t b) { return magnitude_of(b) > infinity_bits64; }
// Whether the bits are infinity's, of either sign.
constexpr bool is_infinite_bits(std::uint32_t b) { return magnitude_of(b) == infinity_bits; }
constexpr bool is_infinite_bits(std::uint64_t b) { return magnitude_of(b) == infinity_bits64; }
inline bool is_nan(float x) { return is_nan_bits(bits_of(x)); }
inline bool is_nan(double x) { return is_nan_bits(bits_of(x)); }

}  // namespace velmaro
