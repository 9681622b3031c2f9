// Slow, plain references for the fuzz targets: the lines of a text, the
// number grammar and a free-format read, each written straight from the
// rules with std::string and std::strtof, sharing no code with the program's
// buffered readers. A fuzz target runs the program's code and the reference
// side by side and stops at the first difference.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace velmaro::fuzz {

// The lines of a text: a line ends at LF, a CR directly before that LF is
// not part of it; bytes after the last LF form one more line; an LF at the
// very end begins no further line.
inline std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

// A number by the free-format grammar, or not.
struct RefNumber {
  bool ok = false;
  float value = 0.0f;
  bool is_word = false;  // Inf, Infinity or NaN
  bool nonzero = false;  // some digit of the mantissa is not 0
};

// An optional sign, then Inf, Infinity or NaN in any case, or digits with an
// optional point (at least one digit) and an optional exponent: E, D or Q in
// either case with an optional sign and digits, or a sign and digits. The
// value comes from std::strtof on the same number written in C's form.
inline RefNumber ref_number(std::string_view t) {
  RefNumber r;
  std::size_t p = 0;
  bool negative = false;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) negative = t[p++] == '-';
  std::string lower;
  for (std::size_t k = p; k < t.size(); ++k)
    lower += static_cast<char>(t[k] >= 'A' && t[k] <= 'Z' ? t[k] - 'A' + 'a' : t[k]);
  if (lower == "inf" || lower == "infinity" || lower == "nan") {
    r.ok = true;
    r.is_word = true;
    const float v = lower == "nan" ? std::nanf("") : HUGE_VALF;
    r.value = negative ? -v : v;
    return r;
  }
  std::string c = negative ? "-" : "";
  int digits = 0;
  auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  for (; p < t.size() && is_digit(t[p]); ++p, ++digits) {
    c += t[p];
    r.nonzero = r.nonzero || t[p] != '0';
  }
  if (p < t.size() && t[p] == '.') {
    c += '.';
    for (++p; p < t.size() && is_digit(t[p]); ++p, ++digits) {
      c += t[p];
      r.nonzero = r.nonzero || t[p] != '0';
    }
  }
  if (digits == 0) return r;
  if (p < t.size()) {
    const char e = t[p];
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D' || e == 'q' || e == 'Q') {
      ++p;
    } else if (e != '+' && e != '-') {
      return r;
    }
    c += 'e';
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) c += t[p++];
    const std::size_t first = p;
    for (; p < t.size() && is_digit(t[p]); ++p) c += t[p];
    if (p == first || p != t.size()) return r;
  }
  errno = 0;
  r.value = std::strtof(c.c_str(), nullptr);
  r.ok = true;
  return r;
}

// Whether the float v holds exactly the decimal value of the number text t
// (a number by ref_number, not a word); used for the underflow flag of a
// subnormal result. Compares the significant digits and the place of the
// point, so no arithmetic on the value is needed.
inline bool ref_exact(std::string_view t, float v) {
  // 1. The text's digits and the power of ten of its point.
  std::string digits;
  long long point = 0;  // value = 0.digits * 10^point
  std::size_t p = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  bool seen_point = false;
  for (; p < t.size(); ++p) {
    const char ch = t[p];
    if (ch == '.') {
      seen_point = true;
    } else if (ch >= '0' && ch <= '9') {
      if (digits.empty() && ch == '0') {
        if (seen_point) --point;
      } else {
        digits += ch;
        if (!seen_point) ++point;
      }
    } else {
      break;
    }
  }
  if (p < t.size()) {
    if (t[p] != '+' && t[p] != '-') ++p;
    bool neg = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) neg = t[p++] == '-';
    long long e = 0;
    for (; p < t.size(); ++p)
      if (e < 100000000000000000LL) e = e * 10 + (t[p] - '0');
    point += neg ? -e : e;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // 2. The float's exact expansion (a subnormal has at most 149 decimals).
  char text[256];
  std::snprintf(text, sizeof text, "%.149f", static_cast<double>(std::fabs(v)));
  std::string f = text;
  const std::size_t dot = f.find('.');
  std::string fd = f.substr(0, dot) + f.substr(dot + 1);
  long long fpoint = static_cast<long long>(dot);
  while (!fd.empty() && fd[0] == '0') {
    fd.erase(0, 1);
    --fpoint;
  }
  while (!fd.empty() && fd.back() == '0') fd.pop_back();
  if (digits.empty() || fd.empty()) return digits.empty() && fd.empty();
  return fd == digits && fpoint == point;
}

// The outcome of a free-format read.
enum class RefStatus { ok, end_of_file, bad_number, bad_repeat };

struct RefRead {
  RefStatus status = RefStatus::ok;
  int item = 0;
  long line = 0;  // the line the read stopped in (1-based), as the reader counts
  int null_item = 0;  // the first item left without a value, or 0
};

// A free-format read of n values from lines[next...]: next is advanced past
// the lines the read took. Values not read keep what `values` held.
inline RefRead ref_read(const std::vector<std::string>& lines, std::size_t& next, float* values,
                        int n) {
  RefRead r;
  r.line = static_cast<long>(next);
  if (n <= 0) {
    if (next == lines.size()) {
      r.status = RefStatus::end_of_file;
      r.item = 1;
      return r;
    }
    r.line = static_cast<long>(++next);
    return r;
  }
  auto separator = [](char ch) {
    return ch == ' ' || ch == '\t' || ch == ',' || ch == ';' || ch == '/';
  };
  int i = 0;
  bool separator_due = false;
  while (i < n) {
    if (next == lines.size()) {
      r.status = RefStatus::end_of_file;
      r.item = i + 1;
      return r;
    }
    const std::string& line = lines[next++];
    r.line = static_cast<long>(next);
    std::size_t p = 0;
    while (i < n && p < line.size()) {
      const char ch = line[p];
      if (ch == ' ' || ch == '\t') {
        ++p;
      } else if (ch == ',' || ch == ';') {
        if (separator_due) {
          separator_due = false;
        } else {
          if (r.null_item == 0) r.null_item = i + 1;
          ++i;
        }
        ++p;
      } else if (ch == '/') {
        if (r.null_item == 0) r.null_item = i + 1;
        return r;
      } else {
        std::size_t q = p;
        while (q < line.size() && !separator(line[q])) ++q;
        const std::string_view token(line.data() + p, q - p);
        p = q;
        long long count = 1;
        bool nulls = false;
        std::string_view number = token;
        const std::size_t star = token.find('*');
        if (star != std::string_view::npos) {
          const std::string_view c = token.substr(0, star);
          bool digits = !c.empty();
          count = 0;
          for (const char d : c) {
            if (d < '0' || d > '9') digits = false;
            else if (count < 100000) count = count * 10 + (d - '0');
          }
          if (!digits || count == 0) {
            r.status = RefStatus::bad_repeat;
            r.item = i + 1;
            return r;
          }
          number = token.substr(star + 1);
          nulls = number.empty();
        }
        float v = 0.0f;
        if (!nulls) {
          const RefNumber num = ref_number(number);
          if (!num.ok) {
            r.status = RefStatus::bad_number;
            r.item = i + 1;
            return r;
          }
          v = num.value;
        }
        const int take = count < n - i ? static_cast<int>(count) : n - i;
        if (nulls && r.null_item == 0) r.null_item = i + 1;
        if (!nulls)
          for (int k = 0; k < take; ++k) values[i + k] = v;
        i += take;
        separator_due = true;
      }
    }
  }
  return r;
}

}  // namespace velmaro::fuzz
