// The cells of a table: a cell as a value (the full reading; its fast path
// is with the rows, tables/read_rows.cpp), why a cell is not one, blank
// rows, and site names compared as numbers.
#include <algorithm>

#include "text/number.h"
#include "text/shortest.h"
#include "tables/read_parts.h"

namespace velmaro {

namespace {

// The exact value of a plain decimal text, as a sign, its significant
// digits and the power of ten of the last: "100." "1.000000E+02" "100e0"
// -> "+1e2"; "-0" and "0.0" -> "0". Empty for a text that is no plain
// decimal.
std::string exact_decimal(std::string_view t) {
  // The digits are gathered without the point, whose place is counted in exponent, so nothing is
  // rounded: "0.50" gives the digits 050 with exponent -2, and +5e-1 once the outer zeros are
  // gone.
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits;
  long exponent = 0;
  bool any = false;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i])) {
      any = true;
      if (point) --exponent;
      digits += t[i];
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return {};
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    long e = 0;
    bool edigits = false;
    for (; i < t.size() && is_digit(t[i]); ++i) {
      edigits = true;
      // The cap keeps e within a 32-bit long; further digits are still consumed, so the text goes
      // on counting as a plain decimal.
      if (e < 100000000) e = e * 10 + (t[i] - '0');
    }
    if (!edigits) return {};
    exponent += eneg ? -e : e;
  }
  if (i != t.size()) return {};
  // Leading zeros go without touching the exponent. A text of zeros alone returns here without its
  // sign, so the loop below is sure to stop at a nonzero digit.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  return std::string(negative ? "-" : "+") + digits + "e" + integer_text(exponent);
}

}  // namespace

bool blank_row(const std::vector<std::string_view>& f) {
  for (const std::string_view s : f)
    if (!trim_blanks(s).empty()) return false;
  return true;
}

bool below_limit(std::string_view t) {
  if (!t.empty() && (t[0] == '<' || t[0] == '>')) return true;
  const std::string n = normal_title(t);
  return n == "n d" || n == "nd" || n == "n d " || n == "bdl" || n == "lod" || n == "<lod" ||
         n == "n a" || n == "na" || n == "not detected" || n == "lt";
}

bool grouped(std::string_view t, char mark) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  std::size_t lead = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++lead;
  if (lead < 1 || lead > 3 || i == t.size() || t[i] != mark) return false;
  int groups = 0;
  while (i < t.size() && t[i] == mark) {
    ++i;
    std::size_t d = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++d;
    if (d != 3) return false;
    ++groups;
  }
  // After the groups the opposite mark may open a decimal part: with a comma as mark, 61,900.5
  // passes, while 1,5 has already failed on its one-digit group.
  const char other = mark == ',' ? '.' : ',';
  if (i < t.size() && t[i] == other) {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  return groups > 0 && i == t.size();
}

bool comma_number(std::string_view t) {
  const std::size_t c = t.find(',');
  if (c == std::string_view::npos || t.find(',', c + 1) != std::string_view::npos) return false;
  if (t.find('.') != std::string_view::npos) return false;
  std::string s(t);
  // With the comma swapped for a point in a copy, to_number judges the rest. A text like 1,234
  // passes both here and in grouped, so the two tests do not exclude each other.
  s[c] = '.';
  float v = 0;
  return to_number(s, v) == NumberStatus::ok;
}

BadCell::Kind why_bad(std::string_view t, char decimal) {
  if (t.empty()) return BadCell::Kind::empty;
  if (below_limit(t)) return BadCell::Kind::below_limit;
  // The grouping mark is the one of comma and point that is not the decimal mark: 1.234 counts as
  // thousands only under a decimal comma.
  if (decimal == '.' ? grouped(t, ',') : grouped(t, '.')) return BadCell::Kind::thousands;
  return BadCell::Kind::not_a_number;
}

bool same_site(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Compared as exact decimals because floats would merge long numbers: 16777216 and 16777217
  // share one float but stay two sites, while 007 and 7 are one. Names that are not numbers match
  // only byte for byte.
  const std::string x = exact_decimal(a);
  return !x.empty() && x == exact_decimal(b);
}

bool cell_value(std::string_view cell, char decimal, float& value, FlagKeeper& flags) {
  const std::string_view t = trim_blanks(cell);
  if (t.empty()) return false;
  const char other = decimal == '.' ? ',' : '.';
  // The mark not in use is refused outright, so 1,234 under a decimal point fails instead of being
  // read as some other value.
  if (t.find(other) != std::string_view::npos) return false;
  const std::size_t c = decimal == ',' ? t.find(',') : std::string_view::npos;
  if (c == std::string_view::npos) return to_number(t, value, flags) == NumberStatus::ok;
  if (t.find(',', c + 1) != std::string_view::npos) return false;
  char buf[96];
  if (t.size() <= sizeof buf) {
    std::copy(t.begin(), t.end(), buf);
    buf[c] = '.';
    return to_number(std::string_view(buf, t.size()), value, flags) == NumberStatus::ok;
  }
  std::string s(t);
  s[c] = '.';
  return to_number(s, value, flags) == NumberStatus::ok;
}

// Makes a FlagKeeper for this single cell; a caller with many cells can share one through the
// overload above.
bool cell_value(std::string_view cell, char decimal, float& value) {
  FlagKeeper flags;
  return cell_value(cell, decimal, value, flags);
}

}  // namespace velmaro
