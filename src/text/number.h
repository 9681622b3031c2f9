// The conversion of a number's text to the nearest 32-bit float, and the
// pieces of it that the free-format reader converts its values with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fpenv.h"

namespace velmaro {

enum class NumberStatus { ok, bad };

// Converts a whole token to the nearest 32-bit float, ties to even: an
// optional sign; digits with an optional point, at least one digit; an
// optional exponent (E, D or Q in either case, then an optional sign and
// digits, or a sign directly followed by digits: 1.5+3 is 1500); or Inf,
// Infinity, NaN in any case with an optional sign. Beyond the largest float
// the value is infinity with its sign and the overflow flag is raised; a
// result that is subnormal or zero and not exact raises the underflow flag.
// No other flag changes. A text that is no number leaves the value as it was.
//   "7" -> 7    "1.5+3" -> 1500    "-Infinity" -> -inf    "1e-50" -> 0, underflow
//   "1e39" -> inf, overflow        "0.0e-50" -> 0, no flag    "1.5e" -> bad
NumberStatus to_number(std::string_view token, float& value);

// ---------------------------------------------------------------------------
// For the free-format reader, which keeps the flags once for a whole read and
// takes the characters of a value that runs past its buffer one at a time.

inline bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

// Longest text tried first by the direct conversion of the common form (an
// optional sign, digits with an optional point, an optional exponent with E
// or e); every other text goes through the full scan.
constexpr std::size_t plain_limit = 64;

// Significant digits kept of a number's text. Deciding between two floats
// never needs more than about 115 significant digits (the halfway points
// between floats have no more), so 800 and one sticky nonzero digit for all
// that follow stand for the whole text.
constexpr int kept_digits = 800;

// to_number under the caller's FlagKeeper: the flags to raise are added to
// flags.raise, and raised when the keeper ends.
NumberStatus to_number(std::string_view token, float& value, FlagKeeper& flags);

// The longest plain decimal that plain_decimal converts: digits in all, and
// digits after the point.
constexpr int plain_digits = 15;
constexpr int plain_decimals = 12;

// The float nearest to m / 10^decimals, for m below 10^plain_digits and
// decimals from 0 to plain_decimals, as to_number gives it for the text of
// those digits with the point before the last `decimals` of them. Raises
// the inexact flag: call it under a FlagKeeper (platform/fpenv.h).
float plain_decimal(std::uint64_t m, int decimals);

// The digits of a plain decimal from p (its sign already passed): as one
// integer m, their count in all and the count after the decimal mark.
struct PlainDigits {
  std::uint64_t m = 0;
  int digits = 0;
  int decimals = 0;
  // Whether plain_decimal converts them: at least one digit, and no more
  // than plain_digits and plain_decimals.
  bool fit() const { return digits != 0 && digits <= plain_digits && decimals <= plain_decimals; }
};

// Scans digits, then a decimal mark and digits, from p up to end into d
// ("12.5": m 125, 3 digits, 1 decimal); returns where the scan stopped.
// The digits beyond plain_digits make m meaningless, and d.fit() false.
inline const char* scan_plain(const char* p, const char* end, char mark, PlainDigits& d) {
  std::uint64_t m = 0;
  const char* q = p;
  for (; q != end && is_digit(*q); ++q) m = m * 10 + static_cast<std::uint64_t>(*q - '0');
  int digits = static_cast<int>(q - p);
  int decimals = 0;
  if (q != end && *q == mark) {
    const char* fraction = ++q;
    for (; q != end && is_digit(*q); ++q) m = m * 10 + static_cast<std::uint64_t>(*q - '0');
    decimals = static_cast<int>(q - fraction);
    digits += decimals;
  }
  d.m = m;
  d.digits = digits;
  d.decimals = decimals;
  return q;
}

// Takes the characters of a number's text one at a time and keeps what
// decides its value in bounded room, however long the text.
class NumberScan {
 public:
  void reset() {
    state_ = start;
    negative_ = false;
    any_digit_ = false;
    exp_negative_ = false;
    exponent_ = 0;
    point_ = 0;
    count_ = 0;
    sticky_ = false;
    word_len_ = 0;
  }

  void feed(char ch) {
    switch (state_) {
      case start:
        if (ch == '+' || ch == '-') {
          negative_ = ch == '-';
          state_ = after_sign;
          return;
        }
        [[fallthrough]];
      case after_sign:
        if (is_digit(ch)) {
          whole_digit(ch);
          state_ = whole;
        } else if (ch == '.') {
          state_ = fraction;
        } else if (is_letter(ch)) {
          state_ = word;
          word_[word_len_++] = lower(ch);
        } else {
          state_ = bad;
        }
        return;
      case whole:
        if (is_digit(ch)) whole_digit(ch);
        else if (ch == '.') state_ = fraction;
        else after_mantissa(ch);
        return;
      case fraction:
        if (is_digit(ch)) fraction_digit(ch);
        else after_mantissa(ch);
        return;
      case exp_letter:
        if (ch == '+' || ch == '-') {
          exp_negative_ = ch == '-';
          state_ = exp_sign;
          return;
        }
        [[fallthrough]];
      case exp_sign:
      case exp_digits:
        if (is_digit(ch)) {
          // Beyond 10^15 the exponent decides alone; keep it from growing.
          if (exponent_ < 1000000000000000LL) exponent_ = exponent_ * 10 + (ch - '0');
          state_ = exp_digits;
        } else {
          state_ = bad;
        }
        return;
      case word:
        if (word_len_ < max_word && is_letter(ch)) word_[word_len_++] = lower(ch);
        else state_ = bad;
        return;
      case bad:
        return;
    }
  }

  // Runs under a FlagKeeper, and adds the flags to raise to `raise`.
  NumberStatus finish(float& value, unsigned& raise) const;

 private:
  enum State : unsigned char {
    start,
    after_sign,
    whole,       // digits before the point
    fraction,    // the point and digits after it
    exp_letter,  // E, D or Q
    exp_sign,    // the exponent's sign
    exp_digits,
    word,        // letters: Inf, Infinity, NaN
    bad,
  };
  static constexpr int max_word = 8;

  static bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
  static char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

  void keep(char ch) {
    if (count_ < kept_digits) digits_[count_++] = ch;
    else if (ch != '0') sticky_ = true;
  }
  void whole_digit(char ch) {
    any_digit_ = true;
    if (count_ == 0 && ch == '0') return;  // a leading zero
    keep(ch);
    ++point_;
  }
  void fraction_digit(char ch) {
    any_digit_ = true;
    if (count_ == 0 && ch == '0') {
      --point_;  // a zero between the point and the first significant digit
      return;
    }
    keep(ch);
  }
  void after_mantissa(char ch) {
    if (ch == 'e' || ch == 'E' || ch == 'd' || ch == 'D' || ch == 'q' || ch == 'Q') {
      state_ = exp_letter;
    } else if (ch == '+' || ch == '-') {
      exp_negative_ = ch == '-';
      state_ = exp_sign;
    } else {
      state_ = bad;
    }
  }

  State state_ = start;
  bool negative_ = false;
  bool any_digit_ = false;
  bool exp_negative_ = false;
  bool sticky_ = false;
  long long exponent_ = 0;
  long long point_ = 0;  // the value is 0.digits * 10^(point + exponent)
  int count_ = 0;
  int word_len_ = 0;
  char word_[max_word];
  char digits_[kept_digits];
};

}  // namespace velmaro
