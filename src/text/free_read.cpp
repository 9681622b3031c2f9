#include "text/free_read.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reader takes each value's text where it stands in the buffer when the
// whole of it is there, else one character at a time across refills; both
// hand the text to to_token. The flags are kept once for the whole read (a
// FlagKeeper), which then raises the overflow and underflow flags that the
// conversion of its numbers calls for.

namespace velmaro {

namespace {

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

// The text of one value. Where the whole of it stands in the buffer, `text`
// is where it stands. Otherwise its characters are held in `held` as they
// come; a text too long to hold goes on, from its start, into `scan`, which
// keeps what decides the value in bounded room however long the text, and
// `text` is then the part held but not yet fed to it.
struct ValueText {
  std::string_view text;
  bool star = false;  // a star in the text: a repeat
  std::optional<TokenScan> scan;
  char held[plain_limit];
};

// Takes the text of a value, whose first character c was just taken, where
// it stands: true when all of it is in the buffer (in.cur then stops at the
// character that ends it), else false with in.cur left as it was. A CR ends
// a value only directly before an LF, so a value that stops at a CR is left
// to take_text.
bool text_in_buffer(TextIn& in, int c, ValueText& v) {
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
  if (!whole_in_hand) return false;
  in.cur = p;
  v.text = std::string_view(first, static_cast<std::size_t>(p - first));
  v.star = star;
  return true;
}

// Takes the text of a value, whose first character c was just taken, one
// character at a time across refills, and returns the character that ended
// it (blank, tab, comma, semicolon, slash, k_eol or k_eof).
int take_text(TextIn& in, int c, ValueText& v) {
  std::size_t len = 0;
  for (int d = c;; d = get(in)) {
    // get() gives a CR only where it is an ordinary character.
    if (d < 0 || d == ' ' || d == '\t' || d == ',' || d == ';' || d == '/') {
      v.text = std::string_view(v.held, len);
      return d;
    }
    if (len == plain_limit) {
      // Too long to hold: what is held goes on into the scan.
      if (!v.scan) v.scan.emplace();
      for (const char h : v.held) v.scan->feed(h);
      len = 0;
    }
    if (d == '*') v.star = true;
    v.held[len++] = static_cast<char>(d);
  }
}

// Takes a value that is a plain decimal number where it stands in the
// buffer, converting it as it is scanned: an optional minus sign, then at
// most plain_digits digits with an optional point among or after them (at
// most plain_decimals after it), ended in the buffer by a character that
// ends a value, other than a CR. Its first character c was just taken; true
// with the value in v and in.cur at the character that ends it (under the
// read's FlagKeeper); else false with in.cur left as it was. The value is the
// one to_number gives for its text.
bool plain_in_buffer(TextIn& in, int c, float& v) {
  if (!is_digit(c) && c != '-' && c != '.') return false;
  const char* p = in.cur - 1;
  const char* end = in.end;
  const bool negative = c == '-';
  if (negative) ++p;
  PlainDigits d;
  const char* q = scan_plain(p, end, '.', d);
  if (q == end || !d.fit()) return false;
  if (token_chars.at[static_cast<unsigned char>(*q)] != TokenChars::end || *q == '\r') return false;
  v = plain_decimal(d.m, d.decimals);
  if (negative) v = -v;
  in.cur = q;
  return true;
}

// Converts the text of one value, however it was taken: a number is
// converted where its text stands; a repeat r*v or r*, and a text too long
// to hold, go through a TokenScan. A value that is no number, or a malformed
// repeat, leaves the start of its text in res.
Token to_token(ValueText& v, FlagKeeper& flags, ReadResult& res) {
  Token t;
  if (!v.star && !v.scan) {
    if (to_number(v.text, t.v, flags) != NumberStatus::ok) {
      t.kind = Token::bad_number;
      keep_text(res, v.text.data(), v.text.size());
    }
    return t;
  }
  TokenScan& scan = v.scan ? *v.scan : v.scan.emplace();
  for (const char c : v.text) scan.feed(c);
  t = scan.finish(flags.raise);
  if (t.kind == Token::bad_number || t.kind == Token::bad_repeat)
    keep_text(res, scan.text, static_cast<std::size_t>(scan.text_len));
  return t;
}

}  // namespace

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
    // 6. A value: a plain decimal number is converted where it stands.
    //    Else its text is taken where it stands when the whole of it is in
    //    the buffer, or one character at a time (the character that ends it
    //    is then in hand); either way to_token converts it.
    if (plain_in_buffer(in, c, values[i])) {
      ++i;
      separator_due = true;
      continue;
    }
    ValueText text;
    if (!text_in_buffer(in, c, text)) {
      pending = take_text(in, c, text);
      has_pending = true;
    }
    const Token t = to_token(text, flags, res);
    // 7. A value that is no number, or a malformed repeat, ends the read.
    if (t.kind == Token::bad_number || t.kind == Token::bad_repeat) {
      res.status = t.kind == Token::bad_number ? ReadStatus::bad_number : ReadStatus::bad_repeat;
      res.item = i + 1;
      res.line = in.line;
      return res;
    }
    // 8. Store the value, or its copies; a repeat gives no more than the
    //    read still needs.
    const int take = t.count < n - i ? static_cast<int>(t.count) : n - i;
    if (t.kind == Token::nulls && res.null_item == 0) res.null_item = i + 1;
    if (t.kind == Token::value)
      for (int k = 0; k < take; ++k) values[i + k] = t.v;
    i += take;
    separator_due = true;
  }
  res.line = in.line;
  // 9. The rest of the last line is passed over, text included.
  if (res.status == ReadStatus::ok) finish_line(in);
  return res;
}

}  // namespace velmaro
