// Texts of the summary files: the bytes of the table made fit for UTF-8,
// CSV and HTML, and numbers rounded for reading.
//
// Variable names and the table path may hold any bytes: quotes, commas, <,
// >, &, control characters and bytes that are not UTF-8. Every writer passes
// them through here.
#pragma once

#include <string>
#include <string_view>

#include "platform/fpenv.h"

namespace velmaro {

// The replacement character U+FFFD in UTF-8.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Well-formed UTF-8 as it stands; every maximal subpart of an ill-formed
// sequence becomes one U+FFFD (the Unicode Standard's recommended practice,
// which Python's and the WHATWG decoders' "replace" also follow):
//   "Cu"         -> "Cu"
//   "\xFF"       -> U+FFFD               (a byte that never begins a character)
//   "\xE2\x82"   -> U+FFFD               (a cut euro sign: one subpart)
//   "\xC0\xAF"   -> U+FFFD U+FFFD        (an overlong form: two bytes that never begin one)
//   "\xED\xA0\x80" -> three U+FFFD       (a surrogate)
std::string utf8_clean(std::string_view bytes);

// HTML text, for element content and for quoted attribute values alike:
// utf8_clean, then & < > " ' as character references, and every C0 control
// character and DEL as its visible picture (U+2400 + c, U+2421), which HTML
// would otherwise refuse or hide.
//   "<b>&"      -> "&lt;b&gt;&amp;"
//   "a\tb"      -> "a" U+2409 "b"
void append_html(std::string& out, std::string_view bytes);
std::string html_text(std::string_view bytes);

// A CSV field (RFC 4180): in double quotes, each double quote doubled, when
// it holds a comma, a double quote, CR or LF, or begins or ends with a blank
// (which some readers would trim); otherwise as it stands.
//   "Cu"      -> "Cu"
//   "Cu, Pb"  -> "\"Cu, Pb\""
//   "a\"b"    -> "\"a\"\"b\""
std::string csv_field(std::string_view text);

// A variable name as a CSV field: utf8_clean, then a leading ' when the name
// begins with = + - @ (or a tab or CR), which a spreadsheet would take for a
// formula, then csv_field.
//   "=1+2"    -> "'=1+2"
//   "-Cu,Pb"  -> "\"'-Cu,Pb\""
std::string csv_name(std::string_view bytes);

// A number rounded to `significant` significant digits for reading, in plain
// decimal form (digits from std::to_chars); "NaN", "Infinity", "-Infinity"
// as in the text reports. Exponent form only below 1e-6 or from 1e15 on.
//   rounded(21.623389, 3) -> "21.6", rounded(0.0123456, 3) -> "0.0123",
//   rounded(1534.7, 3) -> "1535", rounded(0, 3) -> "0"
std::string rounded(double x, int significant);

}  // namespace velmaro
