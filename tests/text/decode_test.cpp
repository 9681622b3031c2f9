/*
 * Checks the two steps that turn raw file bytes into table rows, plus the separator count.
 * Decoding is tested for the encoding it picks and the UTF-8 it yields, and for refusing broken
 * UTF-16. Row reading is driven through a cursor that keeps its place between calls, so one cursor
 * must serve a whole text.
 */
#include "text/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmaro {
namespace {

TEST(DecodeText, EncodingsGiveTheSameUtf8) {
  struct Case {
    std::string bytes;
    Encoding encoding;
    std::string text;
  };
  // The UTF-16 strings carry an explicit length because a plain literal would end at its first
  // zero byte: 6 is the two-byte mark plus two units. Literals are split after a hex escape where
  // the next letter, such as C, would be read as another hex digit.
  const Case cases[] = {
      {"Cu,Pb", Encoding::utf8, "Cu,Pb"},
      {"\xEF\xBB\xBF" "Cu", Encoding::utf8_bom, "Cu"},
      {std::string("\xFF\xFE" "C\0u\0", 6), Encoding::utf16le, "Cu"},
      {std::string("\xFE\xFF\0C\0u", 6), Encoding::utf16be, "Cu"},
      // µ (B5), ä (E4) and the euro sign (80) of Windows-1252.
      {"\xB5g/g,\xE4,\x80", Encoding::windows1252, "\xC2\xB5g/g,\xC3\xA4,\xE2\x82\xAC"},
      // UTF-16 beyond the basic plane: a surrogate pair (U+1F600).
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), Encoding::utf16le, "\xF0\x9F\x98\x80"},
      // An overlong form is no UTF-8: the bytes are Windows-1252.
      {"\xC0\xAF", Encoding::windows1252, "\xC3\x80\xC2\xAF"},
      {"\xC2\xB5g/g", Encoding::utf8, "\xC2\xB5g/g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded d;
    decode_text(c.bytes, d);
    EXPECT_FALSE(d.bad);
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(std::string(d.text), c.text);
  }
}

TEST(DecodeText, CutUtf16IsBad) {
  const std::string cases[] = {
      std::string("\xFF\xFE" "C\0u", 5),          // odd byte count
      std::string("\xFF\xFE\x3D\xD8" "C\0", 6),   // high surrogate alone
      std::string("\xFF\xFE\x00\xDE", 4),         // low surrogate alone
  };
  for (const std::string& b : cases) {
    Decoded d;
    decode_text(b, d);
    EXPECT_TRUE(d.bad);
  }
}

std::vector<std::vector<std::string>> rows_of(std::string_view text, char sep, std::vector<long>* lines = nullptr) {
  RowCursor cur;
  cur.text = text;
  cur.separator = sep;
  Row row;
  std::vector<std::vector<std::string>> out;
  while (next_row(cur, row)) {
    // The same Row is refilled by each call, so its fields are copied into strings first.
    out.emplace_back(row.fields.begin(), row.fields.end());
    if (lines) lines->push_back(row.line);
  }
  return out;
}

TEST(NextRow, QuotesSeparatorsAndLineEnds) {
  using R = std::vector<std::vector<std::string>>;
  struct Case {
    std::string text;
    char sep;
    R rows;
    std::vector<long> lines;
  };
  const Case cases[] = {
      {"a,b\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,b\r\nc,d", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,b\rc,d\r", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"\"Pb, total\",Cu\n", ',', {{"Pb, total", "Cu"}}, {1}},
      {"\"x \"\"y\"\"\";z", ';', {{"x \"y\"", "z"}}, {1}},
      {"\"two\nlines\",b\nc,d", ',', {{"two\nlines", "b"}, {"c", "d"}}, {1, 3}},
      {"\"61,9\";\"7\"\n", ';', {{"61,9", "7"}}, {1}},
      {"a\tb\t\n", '\t', {{"a", "b", ""}}, {1}},
      {"a,b\n\n,\n", ',', {{"a", "b"}, {""}, {"", ""}}, {1, 2, 3}},
      {"\"a\"b,c", ',', {{"ab", "c"}}, {1}},
      {"a\"b,c", ',', {{"a\"b", "c"}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<long> lines;
    EXPECT_EQ(rows_of(c.text, c.sep, &lines), c.rows);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(NextRow, UnclosedQuoteIsTold) {
  RowCursor cur;
  cur.text = "a,b\n\"c,d\ne,f\n";
  Row row;
  EXPECT_TRUE(next_row(cur, row));
  EXPECT_FALSE(cur.unclosed);
  EXPECT_TRUE(next_row(cur, row));
  EXPECT_TRUE(cur.unclosed);
  EXPECT_EQ(cur.unclosed_line, 2);
  EXPECT_FALSE(next_row(cur, row));
}

TEST(CountOutsideQuotes, FirstRowOnly) {
  // The quoted comma and those of the second row are left out, leaving the one before c.
  EXPECT_EQ(count_outside_quotes("\"a,b\",c\nd,e,f", ','), 1);
  EXPECT_EQ(count_outside_quotes("a;b;c", ';'), 2);
  EXPECT_EQ(count_outside_quotes("a\"\n\",b", ','), 1);  // a line end inside quotes
}

}  // namespace
}  // namespace velmaro
