/*
 * Turns raw bytes and numbers into text for the summary writers. The HTML and variable-name
 * functions first repair the bytes with utf8_clean and escape afterwards, so escaping works on
 * well-formed UTF-8. csv_field repairs nothing and only quotes what it is given; csv_name runs it
 * last.
 */
#include "summary/text.h"

#include <charconv>
#include <cmath>

#include "text/utf8.h"

namespace velmaro {

std::string utf8_clean(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t subpart = 1;
    const std::size_t len = utf8_char(bytes, i, subpart);
    if (len == 0) {
      out += replacement;
      i += subpart;
    } else {
      out.append(bytes.data() + i, len);
      i += len;
    }
  }
  return out;
}

void append_html(std::string& out, std::string_view bytes) {
  const std::string clean = utf8_clean(bytes);
  for (const char ch : clean) {
    // Plain char may be signed: without the cast, the bytes of a multi-byte character would be
    // negative and pass for control characters below.
    const unsigned char b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (b < 0x20) {
          // U+2400 + b: E2 90 80+b.
          out += "\xE2\x90";
          out += static_cast<char>(0x80 + b);
        } else if (b == 0x7F) {
          out += "\xE2\x90\xA1";
        } else {
          out += ch;
        }
    }
  }
}

std::string html_text(std::string_view bytes) {
  std::string out;
  append_html(out, bytes);
  return out;
}

std::string csv_field(std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::string csv_name(std::string_view bytes) {
  std::string name = utf8_clean(bytes);
  // The apostrophe goes in before csv_field runs, so it lands inside the quotes when the name
  // needs them.
  if (!name.empty() && std::string_view("=+-@\t\r").find(name.front()) != std::string_view::npos)
    name.insert(name.begin(), '\'');
  return csv_field(name);
}

std::string rounded(double x, int significant) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  // 1. The texts of the reports for values that are not finite.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  char out[400];
  std::to_chars_result r;
  // 2. Zero, and the magnitudes that read better with an exponent.
  const double a = std::fabs(x);
  // Zero must leave before the logarithm below, which would be minus infinity and has no int
  // value.
  if (a == 0.0) return "0";
  if (a < 1e-6 || a >= 1e15) {
    r = std::to_chars(out, out + sizeof out, x, std::chars_format::general, significant);
    return std::string(out, r.ptr);
  }
  // 3. Plain form: as many decimals as the significant digits leave after
  //    the integer digits.
  const int e = static_cast<int>(std::floor(std::log10(a)));
  const int decimals = significant - 1 - e > 0 ? significant - 1 - e : 0;
  r = std::to_chars(out, out + sizeof out, x, std::chars_format::fixed, decimals);
  return std::string(out, r.ptr);
}

}  // namespace velmaro
