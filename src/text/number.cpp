#include "text/number.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/bits.h"
#include "platform/fpenv.h"

// Numbers reach the float through double arithmetic where that gives the
// correctly rounded float directly (short significands, small exponents),
// else through std::from_chars, which rounds to nearest with ties to even.
// Both raise the inexact flag, and a subnormal result may raise more, so a
// conversion, or a whole read, keeps the flags as they were before it (a
// FlagKeeper) and then raises the overflow and underflow flags that the
// conversion of its numbers calls for. Everything else works on the
// bits with integer arithmetic, so that no floating-point instruction ever
// sees a subnormal value.

namespace velmaro {

namespace {

constexpr std::uint32_t smallest_normal_bits = 0x00800000u;

// Finds whether the subnormal float v is exactly the decimal value
// 0.digits * 10^point (digits without leading zeros).
bool exactly(float v, const char* digits, int count, long long point) {
  // The exact expansion of a subnormal has 149 decimals.
  char text[2 + 149 + 8];
  const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 149).ptr;
  const char* p = text + 2;  // after "0."
  while (p != end && *p == '0') ++p;
  const long long v_point = -static_cast<long long>(p - (text + 2));
  while (end != p && end[-1] == '0') --end;
  while (count > 0 && digits[count - 1] == '0') --count;
  return v_point == point && end - p == count &&
         std::memcmp(p, digits, static_cast<std::size_t>(count)) == 0;
}

// Converts 0.digits * 10^point (digits without leading zeros, at least one;
// a sticky nonzero digit after them when `sticky`) to the nearest float and
// adds the flags that the conversion raises to `raise`. Runs under a
// FlagKeeper.
float convert(bool negative, const char* digits, int count, bool sticky, long long point,
              unsigned& raise) {
  const std::uint32_t sign = negative ? sign_bit : 0;
  // 1. Far out of range: at least 10^39, or below 10^-46 (half the smallest
  //    subnormal is 7.006e-46).
  if (point > 39) {
    raise |= fp_overflow;
    return from_bits(sign | infinity_bits);
  }
  if (point < -45) {
    raise |= fp_underflow;
    return from_bits(sign);
  }
  // 2. The text for std::from_chars: 0.ddd...[1]e<point>.
  char text[2 + kept_digits + 1 + 8];
  char* p = text;
  *p++ = '0';
  *p++ = '.';
  std::memcpy(p, digits, static_cast<std::size_t>(count));
  p += count;
  if (sticky) *p++ = '1';
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, point).ptr;
  // 3. Beyond the largest float it is infinity; a result that is zero or
  //    subnormal and not exact raises underflow.
  float v = 0.0f;
  const std::from_chars_result r = std::from_chars(text, p, v);
  std::uint32_t mag = bits_of(v) & ~sign_bit;
  if (r.ec == std::errc::result_out_of_range) {
    const bool overflow = point > 0;
    raise |= overflow ? fp_overflow : fp_underflow;
    mag = overflow ? infinity_bits : 0;
  } else if (mag < smallest_normal_bits) {
    if (mag == 0 || sticky || !exactly(v, digits, count, point)) raise |= fp_underflow;
  }
  return from_bits(sign | mag);
}

// Powers of ten that double holds exactly.
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nearest float to m * 10^e, when double arithmetic gives it directly:
// m below 10^15 (exact in double) and either m * 10^e exact in double, or a
// division by 10^k with k at most 12. A quotient m / 10^k is then never
// within half a double's unit of a point halfway between two floats without
// being that point, so rounding the correctly rounded double quotient to
// float gives the correctly rounded float. Returns false otherwise.
bool convert_exact(std::uint64_t m, int e, float& value) {
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
  if (e == 0) {
    value = static_cast<float>(static_cast<double>(m));
    return true;
  }
  if (e < 0 && e >= -12) {
    value = static_cast<float>(static_cast<double>(m) / exact_powers[-e]);
    return true;
  }
  if (e > 0 && e <= 22) {
    const double scale = exact_powers[e];
    if (static_cast<double>(m) <= static_cast<double>(exact_limit) / scale) {
      value = static_cast<float>(static_cast<double>(m) * scale);
      return true;
    }
  }
  return false;
}

// The common text of a number: an optional sign, digits with an optional
// point, an optional exponent with E or e; it goes to std::from_chars as it
// stands. Returns false for any other text and for results that need the
// flags of an IEEE conversion (out of range, subnormal), which the full scan
// then handles. Runs under a FlagKeeper.
bool convert_plain(const char* first, const char* last, float& value) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (p != last && (*p == '+' || *p == '-')) ++p;
  const char* from = p != first && *first == '+' ? p : first;  // std::from_chars takes no '+'
  // The digits as one integer (exact while there are at most 19 of them)
  // and the number of them after the point.
  const char* digits_first = p;
  std::uint64_t m = 0;
  for (; p != last && is_digit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
  const int whole_digits = static_cast<int>(p - digits_first);
  int decimals = 0;
  if (p != last && *p == '.') {
    const char* fraction = ++p;
    for (; p != last && is_digit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    decimals = static_cast<int>(p - fraction);
  }
  const int digits = whole_digits + decimals;
  if (digits == 0) return false;
  const char* digits_last = p;
  int exponent = 0;
  bool exponent_small = true;
  if (p != last) {
    if (*p != 'e' && *p != 'E') return false;
    ++p;
    const bool exponent_negative = p != last && *p == '-';
    if (p != last && (*p == '+' || *p == '-')) ++p;
    const char* exp_first = p;
    for (; p != last && is_digit(*p); ++p) {
      if (exponent < 1000) exponent = exponent * 10 + (*p - '0');
      else exponent_small = false;
    }
    if (p == exp_first || p != last) return false;
    if (exponent_negative) exponent = -exponent;
  }
  // 1. At most 15 significant digits (m below 10^15, from at most 19
  //    digits) with a small exponent: exactly through double.
  constexpr std::uint64_t fifteen_digits = 1000000000000000;
  static_assert(plain_digits <= 15 && plain_decimals <= 12, "plain_decimal is exact only there");
  if (digits <= 19 && m < fifteen_digits && exponent_small &&
      convert_exact(m, exponent - decimals, value)) {
    if (negative) value = -value;
    return true;
  }
  // 2. Everything else: the library's correctly rounded conversion.
  float v = 0.0f;
  const std::from_chars_result r = std::from_chars(from, last, v);
  if (r.ec != std::errc() || r.ptr != last) return false;
  const std::uint32_t mag = bits_of(v) & ~sign_bit;
  bool nonzero = false;
  for (const char* q = digits_first; q != digits_last; ++q) nonzero = nonzero || (*q != '0' && *q != '.');
  if (mag == 0 ? nonzero : mag < smallest_normal_bits || mag >= infinity_bits) return false;
  value = v;
  return true;
}

NumberStatus scan_number(std::string_view token, float& value, unsigned& raise) {
  NumberScan scan;
  for (const char c : token) scan.feed(c);
  return scan.finish(value, raise);
}

}  // namespace

NumberStatus NumberScan::finish(float& value, unsigned& raise) const {
  const std::uint32_t sign = negative_ ? sign_bit : 0;
  // 1. Inf, Infinity and NaN.
  if (state_ == word) {
    const std::string_view w(word_, static_cast<std::size_t>(word_len_));
    if (w == "inf" || w == "infinity") {
      value = from_bits(sign | infinity_bits);
      return NumberStatus::ok;
    }
    if (w == "nan") {
      value = from_bits(sign | quiet_nan_bits);
      return NumberStatus::ok;
    }
    return NumberStatus::bad;
  }
  // 2. A number ends after a digit or the point, or after an exponent's
  //    digits, and has at least one digit.
  if (state_ != whole && state_ != fraction && state_ != exp_digits) return NumberStatus::bad;
  if (!any_digit_) return NumberStatus::bad;
  // 3. All digits zero: zero with its sign, exactly.
  if (count_ == 0) {
    value = from_bits(sign);
    return NumberStatus::ok;
  }
  value = convert(negative_, digits_, count_, sticky_,
                  point_ + (exp_negative_ ? -exponent_ : exponent_), raise);
  return NumberStatus::ok;
}

float plain_decimal(std::uint64_t m, int decimals) {
  float value = 0.0f;
  convert_exact(m, -decimals, value);
  return value;
}

NumberStatus to_number(std::string_view token, float& value) {
  FlagKeeper flags;
  return to_number(token, value, flags);
}

NumberStatus to_number(std::string_view token, float& value, FlagKeeper& flags) {
  if (token.size() <= plain_limit &&
      convert_plain(token.data(), token.data() + token.size(), value))
    return NumberStatus::ok;
  return scan_number(token, value, flags.raise);
}

}  // namespace velmaro
