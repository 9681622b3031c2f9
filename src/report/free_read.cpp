#include "report/free_read.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/fail.h"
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

constexpr std::uint32_t sign_bit = 0x80000000u;
constexpr std::uint32_t infinity_bits = 0x7f800000u;
constexpr std::uint32_t quiet_nan_bits = 0x7fc00000u;
constexpr std::uint32_t smallest_normal_bits = 0x00800000u;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Characters within a line: those that end a value (blank, tab, comma,
// semicolon, slash, LF, and CR, which ends it only directly before an LF),
// the star of a repeat, and all others.
struct TokenChars {
  enum Kind : unsigned char { inside, end, star };
  Kind at[256];
  constexpr TokenChars() : at() {
    for (const char c : {' ', '\t', ',', ';', '/', '\n', '\r'}) at[static_cast<unsigned char>(c)] = end;
    at[static_cast<unsigned char>('*')] = star;
  }
};
constexpr TokenChars token_chars;

// Significant digits kept of a number's text. Deciding between two floats
// never needs more than about 115 significant digits (the halfway points
// between floats have no more), so 800 and one sticky nonzero digit for all
// that follow stand for the whole text.
constexpr int kept_digits = 800;

// Keeps the floating-point flags of its scope as they were before its first
// conversion (keep() is called before each conversion), and raises at its end
// the overflow and underflow flags in `raise`.
class FlagKeeper {
 public:
  FlagKeeper() = default;
  FlagKeeper(const FlagKeeper&) = delete;
  FlagKeeper& operator=(const FlagKeeper&) = delete;
  ~FlagKeeper() {
    if (kept_ && fp_flags() != saved_) fp_restore(saved_);
    if ((raise & fp_overflow) != 0) raise_overflow();
    if ((raise & fp_underflow) != 0) raise_underflow();
  }
  void keep() {
    if (kept_) return;
    saved_ = fp_flags();
    kept_ = true;
  }
  unsigned raise = 0;

 private:
  unsigned saved_ = 0;
  bool kept_ = false;
};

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

  void feed(char c) {
    switch (state_) {
      case start:
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          state_ = after_sign;
          return;
        }
        [[fallthrough]];
      case after_sign:
        if (is_digit(c)) {
          whole_digit(c);
          state_ = whole;
        } else if (c == '.') {
          state_ = fraction;
        } else if (is_letter(c)) {
          state_ = word;
          word_[word_len_++] = lower(c);
        } else {
          state_ = bad;
        }
        return;
      case whole:
        if (is_digit(c)) whole_digit(c);
        else if (c == '.') state_ = fraction;
        else after_mantissa(c);
        return;
      case fraction:
        if (is_digit(c)) fraction_digit(c);
        else after_mantissa(c);
        return;
      case exp_letter:
        if (c == '+' || c == '-') {
          exp_negative_ = c == '-';
          state_ = exp_sign;
          return;
        }
        [[fallthrough]];
      case exp_sign:
      case exp_digits:
        if (is_digit(c)) {
          // Beyond 10^15 the exponent decides alone; keep it from growing.
          if (exponent_ < 1000000000000000LL) exponent_ = exponent_ * 10 + (c - '0');
          state_ = exp_digits;
        } else {
          state_ = bad;
        }
        return;
      case word:
        if (word_len_ < max_word && is_letter(c)) word_[word_len_++] = lower(c);
        else state_ = bad;
        return;
      case bad:
        return;
    }
  }

  // Runs under a FlagKeeper, and adds the flags to raise to `raise`.
  NumberStatus finish(float& value, unsigned& raise) const {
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

  static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  void keep(char c) {
    if (count_ < kept_digits) digits_[count_++] = c;
    else if (c != '0') sticky_ = true;
  }
  void whole_digit(char c) {
    any_digit_ = true;
    if (count_ == 0 && c == '0') return;  // a leading zero
    keep(c);
    ++point_;
  }
  void fraction_digit(char c) {
    any_digit_ = true;
    if (count_ == 0 && c == '0') {
      --point_;  // a zero between the point and the first significant digit
      return;
    }
    keep(c);
  }
  void after_mantissa(char c) {
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
      state_ = exp_letter;
    } else if (c == '+' || c == '-') {
      exp_negative_ = c == '-';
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

// The common text of a number: an optional sign, digits with an optional
// point, an optional exponent with E or e; it goes to std::from_chars as it
// stands. Returns false for any other text and for results that need the
// flags of an IEEE conversion (out of range, subnormal), which the full scan
// then handles. Runs under a FlagKeeper.
constexpr std::size_t plain_limit = 64;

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

bool convert_plain(const char* first, const char* last, float& value, FlagKeeper& flags) {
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
  flags.keep();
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

// One value of a free-format read, possibly a repeat r*v or r*.
struct Token {
  enum Kind { value, nulls, bad_number, bad_repeat } kind = value;
  float v = 0.0f;
  long long count = 1;
};

// Takes a value's characters one at a time: a repeat count before a star,
// then the number.
class TokenScan {
 public:
  void feed(char c) {
    if (text_len < ReadResult::text_capacity) text[text_len++] = c;
    if (star_) {
      any_after_star_ = true;
    } else if (c == '*') {
      star_ = true;
      number_.reset();
      return;
    } else {
      ++count_len_;
      if (!is_digit(c)) count_digits_ = false;
      else if (count_ < count_limit) count_ = count_ * 10 + (c - '0');
    }
    number_.feed(c);
  }

  Token finish(unsigned& raise) const {
    Token t;
    if (star_) {
      t.count = count_;
      if (!count_digits_ || count_len_ == 0 || count_ == 0) {
        t.kind = Token::bad_repeat;
        return t;
      }
      if (!any_after_star_) {
        t.kind = Token::nulls;
        return t;
      }
    }
    if (number_.finish(t.v, raise) != NumberStatus::ok) t.kind = Token::bad_number;
    return t;
  }

  char text[ReadResult::text_capacity];
  int text_len = 0;

 private:
  // Counts beyond any read's length all mean "the rest of the read".
  static constexpr long long count_limit = std::numeric_limits<int>::max();
  NumberScan number_;
  bool star_ = false;
  bool any_after_star_ = false;
  bool count_digits_ = true;
  int count_len_ = 0;
  long long count_ = 0;
};

void keep_text(ReadResult& res, const char* text, std::size_t len) {
  const std::size_t n = len < ReadResult::text_capacity ? len : ReadResult::text_capacity;
  std::memcpy(res.text, text, n);
  res.text_len = static_cast<int>(n);
}

NumberStatus scan_number(std::string_view token, float& value, unsigned& raise) {
  NumberScan scan;
  for (const char c : token) scan.feed(c);
  return scan.finish(value, raise);
}

}  // namespace

NumberStatus to_number(std::string_view token, float& value) {
  FlagKeeper flags;
  if (token.size() <= plain_limit &&
      convert_plain(token.data(), token.data() + token.size(), value, flags))
    return NumberStatus::ok;
  flags.keep();
  return scan_number(token, value, flags.raise);
}

// Passes over the characters inside a value, from p on, sixteen at a time
// where sixteen are in hand before `limit`: the first character that ends a
// value or is a star stops it. The caller goes on one at a time from there.
const char* skip_inside(const char* p, const char* limit) {
#if defined(__SSE2__)
  while (limit - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stop = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '));
    for (const char ch : {'\t', ',', ';', '/', '\n', '\r', '*'})
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(ch)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  static_cast<void>(limit);
#endif
  return p;
}

ReadResult read_free(TextIn& in, float* values, int n) {
  ReadResult res;
  // 1. A read begins with a fresh line.
  finish_line(in);
  // 2. A read of no values still takes one line.
  if (n <= 0) {
    if (!skip_line(in)) {
      res.status = ReadStatus::end_of_file;
      res.item = 1;
    }
    res.line = in.line;
    return res;
  }
  FlagKeeper flags;
  int i = 0;                   // values taken so far, nulls included
  bool separator_due = false;  // a value stands whose comma has not come
  bool has_pending = false;    // a character already taken, not yet looked at
  int pending = 0;
  while (i < n) {
    // 3. Blanks, tabs and line ends before a value are passed over (blanks
    //    inside a begun line straight in the buffer).
    if (!has_pending && in.line_open) {
      const char* p = in.cur;
      while (p != in.end && (*p == ' ' || *p == '\t')) ++p;
      in.cur = p;
    }
    const int c = has_pending ? pending : get(in);
    has_pending = false;
    if (c == ' ' || c == '\t' || c == k_eol) continue;
    if (c == k_eof) {
      res.status = ReadStatus::end_of_file;
      res.item = i + 1;
      break;
    }
    // 4. A comma or semicolon is the separator of the value before it, or a
    //    null value where a value is expected.
    if (c == ',' || c == ';') {
      if (separator_due) {
        separator_due = false;
      } else {
        if (res.null_item == 0) res.null_item = i + 1;
        ++i;
      }
      continue;
    }
    // 5. A slash ends the read; the values not read keep their content.
    if (c == '/') {
      if (res.null_item == 0) res.null_item = i + 1;
      break;
    }
    // 6. A value. Its first character is in hand; when the whole of it lies
    //    in the buffer, it is converted where it stands, else taken
    //    character by character.
    Token t;
    const char* first = in.cur - 1;
    const char* limit = in.end - in.cur > static_cast<std::ptrdiff_t>(plain_limit)
                            ? in.cur + plain_limit
                            : in.end;
    const char* p = skip_inside(in.cur, limit);
    bool star = c == '*';
    for (;; ++p) {
      while (p != limit && token_chars.at[static_cast<unsigned char>(*p)] == TokenChars::inside) ++p;
      if (p == limit || token_chars.at[static_cast<unsigned char>(*p)] != TokenChars::star) break;
      star = true;
    }
    const bool whole_in_hand = p != limit ? *p != '\r' : p == in.end && in.at_end;
    if (whole_in_hand) {
      in.cur = p;
      const std::size_t len = static_cast<std::size_t>(p - first);
      if (!star) {
        if (!convert_plain(first, p, t.v, flags)) {
          flags.keep();
          if (scan_number(std::string_view(first, len), t.v, flags.raise) != NumberStatus::ok)
            t.kind = Token::bad_number;
        }
      } else {
        TokenScan scan;
        for (const char* q = first; q != p; ++q) scan.feed(*q);
        flags.keep();
        t = scan.finish(flags.raise);
      }
      if (t.kind == Token::bad_number || t.kind == Token::bad_repeat) keep_text(res, first, len);
    } else {
      TokenScan scan;
      scan.feed(static_cast<char>(c));
      for (;;) {
        // get() gives a CR only where it is an ordinary character.
        const int d = get(in);
        if (d < 0 || d == ' ' || d == '\t' || d == ',' || d == ';' || d == '/') {
          pending = d;
          has_pending = true;
          break;
        }
        scan.feed(static_cast<char>(d));
      }
      flags.keep();
      t = scan.finish(flags.raise);
      if (t.kind == Token::bad_number || t.kind == Token::bad_repeat)
        keep_text(res, scan.text, static_cast<std::size_t>(scan.text_len));
    }
    // 7. Store the value, or its copies; a repeat gives no more than the
    //    read still needs.
    if (t.kind == Token::bad_number || t.kind == Token::bad_repeat) {
      res.status = t.kind == Token::bad_number ? ReadStatus::bad_number : ReadStatus::bad_repeat;
      res.item = i + 1;
      res.line = in.line;
      return res;
    }
    const int take = t.count < n - i ? static_cast<int>(t.count) : n - i;
    if (t.kind == Token::nulls && res.null_item == 0) res.null_item = i + 1;
    if (t.kind == Token::value)
      for (int k = 0; k < take; ++k) values[i + k] = t.v;
    i += take;
    separator_due = true;
  }
  res.line = in.line;
  // 8. The rest of the last line is passed over, text included.
  if (res.status == ReadStatus::ok) finish_line(in);
  return res;
}

void read_free_or_fail(TextIn& in, float* values, int n) {
  const ReadResult r = read_free(in, values, n);
  if (r.status != ReadStatus::ok) fail_read(in, r);
}

void fail_read(const TextIn& in, const ReadResult& r) {
  const std::string_view text(r.text, static_cast<std::size_t>(r.text_len));
  switch (r.status) {
    case ReadStatus::ok:
    case ReadStatus::end_of_file:
      break;
    case ReadStatus::bad_number:
      fail(IoError::bad_number, name_of(in), r.line, r.item, text);
    case ReadStatus::bad_repeat:
      fail(IoError::bad_repeat, name_of(in), r.line, r.item, text);
  }
  // The end of the file, or a file that could not be read further.
  fail(in.failed ? IoError::read_failed : IoError::end_of_file, name_of(in), r.line, r.item);
}

}  // namespace velmaro
