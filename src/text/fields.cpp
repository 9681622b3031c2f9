#include "text/fields.h"

#include <charconv>
#include <cstring>

#include "platform/bits.h"

// Every field is formed from the bits of the float with integer arithmetic or
// std::to_chars on an exactly equal double built from those bits, so no
// floating-point instruction ever sees the value: a subnormal operand would
// raise the denormal flag, which the note at a stop would then name.

namespace velmaro {

namespace {

// The double with exactly the value of the float whose magnitude bits are
// `mag` (finite), built bit by bit: a subnormal float is a normal double.
double exact_double(std::uint32_t mag) {
  std::uint64_t d = 0;
  const std::uint32_t biased = mag >> 23;
  std::uint32_t fraction = mag & fraction_mask;
  if (biased != 0) {
    d = (std::uint64_t{biased + (1023 - 127)} << 52) | (std::uint64_t{fraction} << 29);
  } else if (fraction != 0) {
    // fraction * 2^-149: shift its leading bit up to the hidden position.
    int top = 22;
    while ((fraction >> top) == 0) --top;
    fraction &= (1u << top) - 1;
    d = (std::uint64_t(1023 - 149 + top) << 52) | (std::uint64_t{fraction} << (52 - top));
  }
  double x;
  std::memcpy(&x, &d, sizeof x);
  return x;
}

void fill(char* out, int n, char c) {
  if (n > 0) std::memset(out, c, static_cast<std::size_t>(n));
}

// Writes text right-aligned in a field of w characters (len <= w).
int right_aligned(char* out, int w, const char* text, int len) {
  fill(out, w - len, ' ');
  std::memcpy(out + (w - len), text, static_cast<std::size_t>(len));
  return w;
}

int asterisks(char* out, int w) {
  fill(out, w, '*');
  return w;
}

// Special texts of Fw.d by field width; an empty text means asterisks.
enum Special { plus_infinity, minus_infinity, not_a_number };
constexpr const char* special_texts[3][5] = {
    //                 w <= 2  w = 3   4 <= w <= 7  w = 8        w >= 9
    /* plus inf  */ {  "",     "Inf",  "Inf",       "Infinity",  "Infinity"  },
    /* minus inf */ {  "",     "",     "-Inf",      "-Inf",      "-Infinity" },
    /* NaN       */ {  "",     "NaN",  "NaN",       "NaN",       "NaN"       },
};

int special_column(int w) {
  if (w <= 2) return 0;
  if (w == 3) return 1;
  if (w <= 7) return 2;
  if (w == 8) return 3;
  return 4;
}

// Digit pairs "00" to "99", for writing two digits at a time.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs digit_pairs;

// The 8 decimal digits of v (v < 10^8, with leading zeros) as text in one
// word, the first digit in its lowest byte: the halves' two-digit groups,
// then each group's two digits, side by side in the word's lanes (divisions
// by 100 and by 10 as multiplications that are exact in these ranges).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word is stored as text in memory order");
std::uint64_t eight_digits(std::uint32_t v) {
  std::uint64_t y = (v / 10000) | (std::uint64_t{v % 10000} << 32);
  std::uint64_t z = ((y * 5243) >> 19) & 0x000000ff000000ffu;
  y = z | ((y - 100 * z) << 16);
  z = ((y * 103) >> 10) & 0x000f000f000f000fu;
  y = z | ((y - 10 * z) << 8);
  return y + 0x3030303030303030u;
}

constexpr std::uint64_t pow10[] = {1,         10,         100,         1000,       10000,
                                   100000,    1000000,    10000000,    100000000,  1000000000,
                                   10000000000};

// Bits of the floats 10^0 to 10^9 (exact). The magnitude bits of a positive
// float order like its value.
constexpr std::uint32_t decade_bits[] = {0x3f800000, 0x41200000, 0x42c80000, 0x447a0000,
                                         0x461c4000, 0x47c35000, 0x49742400, 0x4b189680,
                                         0x4cbebc20, 0x4e6e6b28};
constexpr std::uint32_t free_fixed_low = 0x3dcccccd;   // 0.100000001, the float nearest 0.1
constexpr std::uint32_t free_fixed_high = 0x4e6e6b28;  // 10^9

// Digits before the point of a magnitude from 0.1 up to 10^9, by its
// exponent field: a binade [2^k, 2^(k+1)) holds at most one power of ten,
// so the count is low[b], or low[b] + 1 from the bits next[b] on.
struct Decades {
  unsigned char low[256];
  std::uint32_t next[256];
  constexpr Decades() : low(), next() {
    for (int b = 0; b < 256; ++b) {
      next[b] = 0xffffffffu;
      if (b < 127 || b > 156) continue;
      const std::uint64_t lowest = std::uint64_t{1} << (b - 127);
      int n = 0;
      std::uint64_t p = 1;
      for (; p <= lowest; p *= 10) ++n;
      low[b] = static_cast<unsigned char>(n);
      if (p < 2 * lowest) next[b] = decade_bits[n];
    }
  }
};
constexpr Decades decades;

// floor(e * log10(2)) for -1650 < e < 1650.
int floor_log10_pow2(int e) {
  return e >= 0 ? (e * 78913) >> 18 : -((-e * 78913 + (1 << 18) - 1) >> 18);
}

// A nonnegative integer of up to 6 32-bit limbs, least significant first.
struct Limbs {
  std::uint32_t w[6] = {};
  int n = 1;
};

void multiply(Limbs& a, std::uint32_t f) {
  std::uint64_t carry = 0;
  for (int i = 0; i < a.n; ++i) {
    const std::uint64_t t = std::uint64_t{a.w[i]} * f + carry;
    a.w[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) a.w[a.n++] = static_cast<std::uint32_t>(carry);
}

// a = floor(a / f); returns whether the remainder is nonzero.
bool divide(Limbs& a, std::uint32_t f) {
  std::uint64_t rem = 0;
  for (int i = a.n - 1; i >= 0; --i) {
    const std::uint64_t t = (rem << 32) | a.w[i];
    a.w[i] = static_cast<std::uint32_t>(t / f);
    rem = t % f;
  }
  while (a.n > 1 && a.w[a.n - 1] == 0) --a.n;
  return rem != 0;
}

// Bits [s, s + 64) of a, and whether any bit below s is set.
std::uint64_t bits_from(const Limbs& a, int s, bool& sticky) {
  const int limb = s / 32;
  const int bit = s % 32;
  auto word = [&a](int j) -> std::uint64_t { return j < a.n ? a.w[j] : 0; };
  for (int i = 0; i < limb; ++i) sticky = sticky || word(i) != 0;
  if (bit != 0) sticky = sticky || (word(limb) & ((std::uint64_t{1} << bit) - 1)) != 0;
  const std::uint64_t low = (word(limb + 1) << 32) | word(limb);
  if (bit == 0) return low;
  return (low >> bit) | (word(limb + 2) << (64 - bit));
}

constexpr std::uint32_t pow5_13 = 1220703125;  // 5^13, the largest power of 5 in 32 bits
constexpr std::uint32_t pow5[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125,
                                  9765625, 48828125, 244140625};

// Scientific digits of the magnitude m * 2^e (m < 2^24, nonzero): q holds the
// 9 significant digits rounded to nearest, ties to even, and the value is
// q * 10^(exp10 - 8).
void scientific_digits(std::uint32_t m, int e, std::uint32_t& q, int& exp10) {
  // 1. Estimate the decade from the binary exponent: the true one is the
  //    estimate or the next.
  int top = 23;
  while ((m >> top) == 0) --top;
  int decade = floor_log10_pow2(e + top);
  // 2. q10 = floor(m * 2^e * 10^(9 - decade)), ten digits or eleven, and
  //    whether anything was cut off.
  const int k = 9 - decade;
  bool sticky = false;
  std::uint64_t q10;
  if (k >= 0) {
    // m * 5^k * 2^(e + k)
    Limbs a;
    a.w[0] = m;
    int left = k;
    for (; left >= 13; left -= 13) multiply(a, pow5_13);
    multiply(a, pow5[left]);
    const int shift = e + k;
    if (shift >= 0) {
      // Only just above 10^9: m * 5 fits one limb and the shift is small.
      q10 = ((std::uint64_t{a.w[1]} << 32) | a.w[0]) << shift;
    } else {
      q10 = bits_from(a, -shift, sticky);
    }
  } else {
    // m * 2^(e + k) / 5^-k, where e + k > 0 for these magnitudes
    const int shift = e + k;
    const std::uint64_t moved = std::uint64_t{m} << (shift % 32);
    Limbs a;
    a.w[shift / 32] = static_cast<std::uint32_t>(moved);
    a.w[shift / 32 + 1] = static_cast<std::uint32_t>(moved >> 32);
    a.n = shift / 32 + 2;
    int left = -k;
    for (; left >= 13; left -= 13) sticky = divide(a, pow5_13) || sticky;
    sticky = divide(a, pow5[left]) || sticky;
    q10 = a.n > 1 ? (std::uint64_t{a.w[1]} << 32) | a.w[0] : a.w[0];
  }
  // 3. Eleven digits: the decade is the next one.
  if (q10 >= pow10[10]) {
    sticky = sticky || q10 % 10 != 0;
    q10 /= 10;
    ++decade;
  }
  // 4. Round to nine digits, ties to even; 9.999999995 would carry into the
  //    next decade.
  std::uint32_t digits = static_cast<std::uint32_t>(q10 / 10);
  const unsigned guard = static_cast<unsigned>(q10 % 10);
  if (guard > 5 || (guard == 5 && (sticky || (digits & 1) != 0))) ++digits;
  if (digits == pow10[9]) {
    digits = static_cast<std::uint32_t>(pow10[8]);
    ++decade;
  }
  q = digits;
  exp10 = decade;
}

}  // namespace

int field_i(char* out, int w, std::int32_t n) {
  if (w <= 0) return 0;
  // 1. The digits, with a minus sign for a negative value.
  char text[16];
  const int len = static_cast<int>(std::to_chars(text, text + sizeof text, n).ptr - text);
  // 2. Too wide: w asterisks.
  if (len > w) return asterisks(out, w);
  // 3. Right-aligned.
  return right_aligned(out, w, text, len);
}

namespace {

// The magnitude with bits `mag` (finite), rounded to d decimals with ties to
// even, written as its whole digits, a point and the d decimals (no point
// when d is 0), as std::to_chars writes it; by 64-bit integer arithmetic
// where the value times 10^d fits: |x| = m * 2^e, m below 2^24, so m * 10^d
// (d at most 9) is below 2^54. Returns the end of the text, or nullptr where
// the value does not fit.
char* fixed_by_integers(std::uint32_t mag, int d, char* out) {
  if (d > 9) return nullptr;
  const std::uint32_t biased = mag >> 23;
  const std::uint64_t m = biased != 0 ? (mag & fraction_mask) | hidden_bit : mag;
  const int e = biased != 0 ? static_cast<int>(biased) - 150 : -149;
  const std::uint64_t scaled = m * pow10[d];
  std::uint64_t n = 0;
  if (e >= 0) {
    if (e > 9) return nullptr;  // past 2^63
    n = scaled << e;
  } else if (-e <= 54) {
    // Round away the low -e bits, ties to even.
    const int s = -e;
    n = scaled >> s;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  }  // else below 2^-1 of the last decimal: it rounds to 0
  // The digits of n, at least d + 1 of them, with the point d from the right.
  char text[32];
  const int len = static_cast<int>(std::to_chars(text, text + sizeof text, n).ptr - text);
  const int padded = len > d ? len : d + 1;
  char* p = out;
  fill(p, padded - len, '0');
  std::memcpy(p + (padded - len), text, static_cast<std::size_t>(len));
  const int whole = padded - d;
  p += whole;
  if (d > 0) {
    std::memmove(p + 1, p, static_cast<std::size_t>(d));
    *p = '.';
    p += 1 + d;
  }
  return p;
}

}  // namespace

int field_f(char* out, int w, int d, float x) {
  if (w <= 0) return 0;
  if (d < 0) d = 0;
  const std::uint32_t b = bits_of(x);
  const bool negative = (b & sign_bit) != 0;
  const std::uint32_t mag = b & ~sign_bit;
  // 1. Not finite: the special text for the width.
  if (mag >= exponent_mask) {
    const Special which = mag > exponent_mask ? not_a_number
                          : negative          ? minus_infinity
                                              : plus_infinity;
    const char* text = special_texts[which][special_column(w)];
    const int len = static_cast<int>(std::strlen(text));
    if (len == 0) return asterisks(out, w);
    return right_aligned(out, w, text, len);
  }
  // Cheap early out: the point and the decimals alone do not fit.
  if (d + 1 > w) return asterisks(out, w);
  // 2. The exact value rounded to d decimals, ties to even. A float has at
  //    most 149 decimals, so from there on every digit is a zero.
  constexpr int exact_decimals = 149;
  const int shown = d < exact_decimals ? d : exact_decimals;
  char digits[40 + 1 + exact_decimals];
  const char* end = fixed_by_integers(mag, shown, digits);
  if (end == nullptr)
    end = std::to_chars(digits, digits + sizeof digits, exact_double(mag), std::chars_format::fixed,
                        shown)
              .ptr;
  // 3./4. Digits before the point: none when the rounded magnitude is below 1.
  const int whole = static_cast<int>(end - digits) - (shown > 0 ? shown + 1 : 0);
  const int whole_len = (whole == 1 && digits[0] == '0') ? 0 : whole;
  // 5. Needed width.
  const int need = (negative ? 1 : 0) + whole_len + 1 + d;
  // 6. Too wide: w asterisks.
  if (need > w) return asterisks(out, w);
  // 7. Blanks, sign, digits before the point (a 0 when a column is left for
  //    it and there are none), the point and the d decimals.
  const bool lead_zero = whole_len == 0 && need < w;
  char* p = out;
  fill(p, w - need - (lead_zero ? 1 : 0), ' ');
  p += w - need - (lead_zero ? 1 : 0);
  if (negative) *p++ = '-';
  if (lead_zero) *p++ = '0';
  std::memcpy(p, digits + (whole - whole_len), static_cast<std::size_t>(whole_len));
  p += whole_len;
  *p++ = '.';
  std::memcpy(p, digits + whole + 1, static_cast<std::size_t>(shown));
  p += shown;
  fill(p, d - shown, '0');
  return w;
}

int free_item(char* out, float x) {
  const std::uint32_t b = bits_of(x);
  const bool negative = (b & sign_bit) != 0;
  const std::uint32_t mag = b & ~sign_bit;
  std::memset(out, ' ', free_item_width);
  // 1. Not a number and the infinities: right-aligned in 16.
  if (mag >= exponent_mask) {
    if (mag > exponent_mask) std::memcpy(out + 13, "NaN", 3);
    else if (negative) std::memcpy(out + 7, "-Infinity", 9);
    else std::memcpy(out + 8, "Infinity", 8);
    return free_item_width;
  }
  // 2. Zero: 0.00000000 right-aligned in 12, then 4 blanks.
  if (mag == 0) {
    std::memcpy(out + 2, "0.00000000", 10);
    if (negative) out[1] = '-';
    return free_item_width;
  }
  const std::uint32_t biased = mag >> 23;
  const std::uint32_t m = biased != 0 ? (mag & fraction_mask) | hidden_bit : mag;
  const int e = biased != 0 ? static_cast<int>(biased) - 150 : -149;  // |x| = m * 2^e
  if (mag >= free_fixed_low && mag < free_fixed_high) {
    // 3. Fixed point with 9 significant digits: n digits before the point
    //    and 9 - n decimals, or 0, the point and 9 decimals below 1; right-
    //    aligned in 12, then 4 blanks. The rounded value is
    //    round(m * 10^decimals / 2^-e), formed exactly in 64 bits
    //    (m < 2^24, 10^9 < 2^30, -e <= 27); it never carries into the next
    //    decade, since floats lie further apart than the rounding step.
    const int n = decades.low[biased] + (mag >= decades.next[biased] ? 1 : 0);
    const int decimals = n == 0 ? 9 : 9 - n;
    std::uint64_t q;
    if (e >= 0) {
      q = (std::uint64_t{m} << e) * pow10[decimals];
    } else {
      // Round half to even: add half less one, and one more when q is odd.
      const std::uint64_t p = std::uint64_t{m} * pow10[decimals];
      const int s = -e;
      q = (p + ((std::uint64_t{1} << (s - 1)) - 1) + ((p >> s) & 1)) >> s;
    }
    // The nine digits are formed in registers and stored where they go
    // (the blanks are there already): text written a byte or two at a time
    // is never read back whole, which would wait for the writes. Below 1:
    // 0. and the digits at column 3; else the digits at column 2 with the
    // point after the first n, ending at column 11.
    const auto digits = static_cast<std::uint32_t>(q);
    const char head = static_cast<char>('0' + digits / 100000000);
    const std::uint64_t tail = eight_digits(digits % 100000000);
    if (n == 0) {
      out[1] = '0';
      out[2] = '.';
      out[3] = head;
      std::memcpy(out + 4, &tail, 8);
      if (negative) out[0] = '-';
    } else {
      // Digits 1 to 8 in one word; the point goes in after byte n - 1 and
      // the bytes from there on move one place up, the last two (digits 8
      // and 9, or the point) into columns 10 and 11.
      const std::uint64_t first8 = static_cast<unsigned char>(head) | (tail << 8);
      const char ninth = static_cast<char>(tail >> 56);
      if (n <= 7) {
        const std::uint64_t low = (std::uint64_t{1} << (8 * n)) - 1;
        const std::uint64_t word =
            (first8 & low) | (std::uint64_t{'.'} << (8 * n)) | ((first8 & ~low) << 8);
        std::memcpy(out + 2, &word, 8);
        out[10] = static_cast<char>(first8 >> 56);
        out[11] = ninth;
      } else {
        std::memcpy(out + 2, &first8, 8);
        out[10] = n == 8 ? '.' : ninth;
        out[11] = n == 8 ? ninth : '.';
      }
      if (negative) out[1] = '-';
    }
    return free_item_width;
  }
  // 4. Scientific, d.ddddddddE+xx, right-aligned in 16.
  std::uint32_t q;
  int exp10;
  scientific_digits(m, e, q, exp10);
  const std::uint64_t tail = eight_digits(q % 100000000);
  out[2] = static_cast<char>('0' + q / 100000000);
  out[3] = '.';
  std::memcpy(out + 4, &tail, 8);
  out[12] = 'E';
  out[13] = exp10 < 0 ? '-' : '+';
  const int a = exp10 < 0 ? -exp10 : exp10;
  std::memcpy(out + 14, digit_pairs.text + 2 * a, 2);
  if (negative) out[1] = '-';
  return free_item_width;
}

int free_floats(char* out, const float* values, int n) {
  char* p = out;
  for (int i = 0; i < n; ++i) {
    *p++ = ' ';
    p += free_item(p, values[i]);
  }
  return static_cast<int>(p - out);
}

}  // namespace velmaro
