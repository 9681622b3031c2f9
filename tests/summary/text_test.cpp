#include "summary/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace velmaro {
namespace {

// Each want is Python 3's bytes.decode("utf-8", "replace") of the bytes,
// encoded again (an independent decoder with the same recommended practice).
TEST(Utf8Clean, EachMaximalSubpartBecomesOneReplacement) {
  struct Case {
    const char* bytes;
    const char* want;
  };
  const Case cases[] = {
      {"Cu",                 "Cu"},
      {"\xFF",               "\xEF\xBF\xBD"},                        // never begins a character
      {"\xE2\x82",           "\xEF\xBF\xBD"},                        // a cut euro sign: one subpart
      {"\xE2\x82x",          "\xEF\xBF\xBDx"},
      {"\xC0\xAF",           "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong: C0 never begins one
      {"\xED\xA0\x80",       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: ED takes only 80..9F
      {"\xE0\x80\xAF",       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: E0 takes only A0..BF
      {"\xF0\x9F\x98\x80",   "\xF0\x9F\x98\x80"},                    // a four-byte character stays
      {"\xF0\x9F\x98",       "\xEF\xBF\xBD"},                        // the same, cut
      {"\xF4\x90\x80\x80",   "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"a\x80" "b",          "a\xEF\xBF\xBD" "b"},                   // a lone continuation byte
      {"\xC2\xB5g",          "\xC2\xB5g"},                           // micro sign stays
      {"\xF5",               "\xEF\xBF\xBD"},
      {"\xE2\x82\xAC",       "\xE2\x82\xAC"},                        // euro sign stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_clean(c.bytes), c.want);
  }
  // A NUL byte is a character: it stays.
  EXPECT_EQ(utf8_clean(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(HtmlText, MarkupShowsAsCharacters) {
  struct Case {
    const char* bytes;
    const char* want;
  };
  const Case cases[] = {
      {"<b>&",                          "&lt;b&gt;&amp;"},
      {"a\tb",                          "a\xE2\x90\x89" "b"},
      {"<script>alert(1)</script>",    "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a & b",                         "a &amp; b"},
      {"\"q\" 'a'",                     "&quot;q&quot; &#39;a&#39;"},
      {"&amp;",                         "&amp;amp;"},   // a reference in a name stays text
      {"Pb\tdissolved",                 "Pb\xE2\x90\x89" "dissolved"},  // U+2409, the picture of a tab
      {"\x7F",                          "\xE2\x90\xA1"},                // U+2421, the picture of DEL
      {"Fe\xFF",                        "Fe\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(html_text(c.bytes), c.want);
  }
  EXPECT_EQ(html_text(std::string("\0", 1)), "\xE2\x90\x80");  // U+2400
}

TEST(CsvField, QuotedWhenItMustBe) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"Cu",             "Cu"},
      {"",               ""},
      {"Cu, Pb",         "\"Cu, Pb\""},
      {"a\"b",           "\"a\"\"b\""},
      {"two\nlines",     "\"two\nlines\""},
      {"cr\rhere",       "\"cr\rhere\""},
      {" Cu",            "\" Cu\""},       // a leading blank is kept from trimming readers
      {"Cu ",            "\"Cu \""},
      {"<b>&",           "<b>&"},          // nothing special in CSV
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv_field(c.text), c.want);
  }
}

TEST(CsvName, FormulaStartGetsAQuoteMark) {
  struct Case {
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"=1+2",                      "'=1+2"},
      {"+Cu",                       "'+Cu"},
      {"-Cd",                       "'-Cd"},
      {"@SUM(A1)",                  "'@SUM(A1)"},
      {"\tCu",                      "'\tCu"},
      {"-Cu,Pb",                    "\"'-Cu,Pb\""},
      {"=HYPERLINK(\"x\",\"y\")",   "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
      {"Cu=1",                      "Cu=1"},       // only the first character counts
      {"Fe\xFF",                    "Fe\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(csv_name(c.name), c.want);
  }
}

TEST(Rounded, SignificantDigitsInPlainForm) {
  struct Case {
    double x;
    int digits;
    const char* want;
  };
  const Case cases[] = {
      {21.623389, 3, "21.6"},
      {0.0123456, 3, "0.0123"},
      {1534.7,    3, "1535"},
      {0.0,       3, "0"},
      {-4.2049,   3, "-4.20"},
      {9.996,     3, "10.00"},        // rounds up into the next decade: one digit more
      {1e-7,      3, "1e-07"},
      {2e15,      3, "2e+15"},
      {std::numeric_limits<double>::quiet_NaN(), 3, "NaN"},
      {std::numeric_limits<double>::infinity(),  3, "Infinity"},
      {-std::numeric_limits<double>::infinity(), 3, "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(rounded(c.x, c.digits), c.want);
  }
}

}  // namespace
}  // namespace velmaro
