// A table's bytes as UTF-8 text, and its rows as fields.
//
// The bytes are UTF-8 (with or without a byte-order mark), UTF-16 with a
// byte-order mark, or else taken as Windows-1252 and converted. Rows are
// split as spreadsheets write them: a field in double quotes may hold the
// separator, line ends and doubled quotes; a row ends at LF, CR LF or a lone
// CR outside quotes.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

enum class Encoding { utf8, utf8_bom, utf16le, utf16be, windows1252 };

// The name of an encoding as the console line gives it: "UTF-8",
// "UTF-8 with BOM", "UTF-16LE", "UTF-16BE", "Windows-1252".
std::string_view encoding_name(Encoding e);

struct Decoded {
  Encoding encoding = Encoding::utf8;
  // The text without its byte-order mark: a view of the bytes given when
  // nothing was converted, else of `owned`.
  std::string_view text;
  std::string owned;
  bool bad = false;  // UTF-16 with an odd byte count or an unpaired surrogate
  std::size_t bad_offset = 0;
};

// Decodes a table's bytes, which must outlive the result when nothing is
// converted.
//   "EF BB BF 43 75" -> utf8_bom "Cu"     "FF FE 43 00" -> utf16le "C"
//   "B5 67 2F 67"    -> windows1252 "µg/g" (C2 B5 67 2F 67)
void decode_text(std::string_view bytes, Decoded& out);

// One row's fields. A field is a view of the text, or of `owned` where its
// doubled quotes were undone; `quoted` tells which fields were in quotes.
// next_row adds to `owned` and never clears it: the fields of earlier rows
// stay valid until the caller clears it.
struct Row {
  std::vector<std::string_view> fields;
  std::vector<bool> quoted;
  long line = 0;  // the line the row begins on, from 1
  std::deque<std::string> owned;
};

struct RowCursor {
  std::string_view text;
  std::size_t pos = 0;
  long line = 1;  // the line at pos
  char separator = ',';
  bool unclosed = false;  // a quote opened and never closed: the rest is one field
  long unclosed_line = 0;
};

// The next row from the cursor into `row`; false when no row is left (a
// line end at the very end of the text begins none).
//   "a,\"b,c\"\r\n" -> {a, b,c}     "\"x \"\"y\"\"\"" -> {x "y"}
//   "a\rb"          -> {a} then {b}
bool next_row(RowCursor& cur, Row& row);

// The number of times ch stands outside quotes in the first row of text.
long count_outside_quotes(std::string_view text, char ch);

// The text without blanks and tabs at both ends.
std::string_view trim_blanks(std::string_view s);

}  // namespace velmaro
