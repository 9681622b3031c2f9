#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmaro {
namespace {

// The rows follow the Unicode Standard's table of well-formed byte
// sequences (the header's table); the subparts are those Python 3's
// bytes.decode("utf-8", "replace") replaces one by one.
TEST(Utf8Char, LengthOrTheMaximalSubpart) {
  struct Case {
    std::string bytes;
    std::size_t length;
    std::size_t subpart;
  };
  const Case cases[] = {
      {"C",                1, 1},
      {"\xC2\xB5",         2, 2},  // micro sign
      {"\xE2\x82\xAC",     3, 3},  // euro sign
      {"\xF0\x9F\x98\x80", 4, 4},  // U+1F600
      {"\xF4\x8F\xBF\xBF", 4, 4},  // U+10FFFF, the last character
      {"\xE2\x82",         0, 2},  // a cut euro sign: one subpart
      {"\xED\xA0\x80",     0, 1},  // a surrogate: ED takes only 80..9F
      {"\xED\x9F\xBF",     3, 3},  // U+D7FF, just below the surrogates
      {"\xE0\x80\xAF",     0, 1},  // overlong: E0 takes only A0..BF
      {"\xF0\x8F\xBF\xBF", 0, 1},  // overlong: F0 takes only 90..BF
      {"\xF4\x90\x80\x80", 0, 1},  // above U+10FFFF
      {"\xC0\xAF",         0, 1},  // C0 and C1 never begin a character
      {"\xF5\x80\x80\x80", 0, 1},  // nor F5..FF
      {"\x80",             0, 1},  // a lone continuation byte
      {"\xF0\x9F\x98" "C", 0, 3},  // cut by a byte that begins one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::size_t subpart = 0;
    EXPECT_EQ(utf8_char(c.bytes, 0, subpart), c.length);
    EXPECT_EQ(subpart, c.subpart);
  }
}

// The fast validator beside its slow twin: every character decided by
// utf8_char from the first byte on. Each short sequence stands after 0 to
// 9 ASCII bytes and before 0 or 3 more, so that it meets the eight-byte
// steps at every position.
bool is_utf8_slowly(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t subpart = 0;
    const std::size_t len = utf8_char(s, i, subpart);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

TEST(IsUtf8, MatchesTheCharacterByCharacterRule) {
  std::vector<std::string> cores;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) cores.push_back({static_cast<char>(a), static_cast<char>(b)});
    // Three- and four-byte sequences: every second byte, boundary third bytes.
    if (a < 0xE0 || a > 0xF4) continue;
    for (unsigned b = 0x70; b < 0xD0; ++b)
      for (const unsigned c : {0x7Fu, 0x80u, 0xBFu, 0xC0u}) {
        cores.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        cores.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'});
      }
  }
  for (const std::string& core : cores)
    for (std::size_t before = 0; before <= 9; before += 3)
      for (const std::string& after : {std::string(), std::string("abc")}) {
        const std::string s = std::string(before, 'a') + core + after;
        ASSERT_EQ(is_utf8(s), is_utf8_slowly(s)) << testing::PrintToString(s);
      }
  for (std::size_t before = 0; before <= 17; ++before) {
    const std::string s = std::string(before, 'a') + "\xED\xA0\x80" + std::string(9, 'b');
    ASSERT_FALSE(is_utf8(s)) << before;
  }
}

TEST(IsUtf8, StrictWhereLeadAndCountAloneWouldPass) {
  // Each has a lead byte and as many continuation bytes as it announces,
  // but is no character: the console summary, the table reader and the
  // system's paths all refuse it alike.
  for (const char* bytes : {"\xED\xA0\x80", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xF4\x90\x80\x80"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    EXPECT_FALSE(is_utf8(bytes));
  }
  EXPECT_TRUE(is_utf8(""));
  EXPECT_TRUE(is_utf8("Blei_gesamt_K\xC3\xB6nigswasser \xE2\x82\xAC \xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace velmaro
