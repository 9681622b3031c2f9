#include "platform/fmath.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/bits.h"
#include "platform/fpenv.h"

namespace velmaro {

float log_f(float x) {
  const std::uint32_t b = bits_of(x);
  const std::uint32_t magnitude = magnitude_of(b);
  // 1. NaN stays NaN, with no flag.
  if (magnitude > infinity_bits) return x;
  // 2. Zero of either sign: minus infinity, divide-by-zero.
  if (magnitude == 0) {
    raise_divbyzero();
    return -std::numeric_limits<float>::infinity();
  }
  // 3. The value is widened before its sign is looked at: widening a
  //    subnormal value, of either sign, raises the denormal-operand flag, as
  //    any single-precision operation on it does.
  soft_denormal_operand(x);
  volatile double widened = static_cast<double>(x);
  const double wide = widened;
  // 4. Below zero (minus infinity included): NaN, invalid.
  if (has_sign(b)) {
    raise_invalid();
    return std::numeric_limits<float>::quiet_NaN();
  }
  // 5. Plus infinity stays.
  if (magnitude == infinity_bits) return x;
  return static_cast<float>(std::log(wide));
}

float pow_f(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

}  // namespace velmaro
