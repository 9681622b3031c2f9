// The bits of a 32-bit float, and the float of given bits: for looking at a
// value without a floating-point instruction (which a subnormal operand would
// flag).
#pragma once

#include <cstdint>
#include <cstring>

namespace velmaro {

inline std::uint32_t bits_of(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline float from_bits(std::uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

}  // namespace velmaro
