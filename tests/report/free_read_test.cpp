#include "report/free_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/bits.h"
#include "platform/fail.h"
#include "platform/fpenv.h"
#include "bit_stream.h"
#include "report/fields.h"
#include "switches.h"

namespace velmaro {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// The content an item had before a read: a null value keeps it.
constexpr float keep = -99.0f;

// A memory source over a text that it owns (a TextIn is large: on the heap).
struct Source {
  std::string text;
  std::unique_ptr<TextIn> in = std::make_unique<TextIn>();
  explicit Source(std::string t) : text(std::move(t)) {
    open_memory(*in, "values.txt", text.data(), text.size());
  }
};

// Values compared bit for bit, with every NaN alike.
std::string shown(const std::vector<float>& v) {
  std::string s;
  for (float x : v) {
    char item[free_item_width];
    free_item(item, x);
    s += x == keep ? std::string("keep") : std::string(item, free_item_width);
    s += '|';
  }
  return s;
}

bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || bits_of(a) == bits_of(b);
}


TEST(FreeRead, ValuesOfOneRead) {
  struct Case {
    const char* text;
    int n;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"1 2 3 4",              4, {1, 2, 3, 4}},
      {"1,2,3,4",              4, {1, 2, 3, 4}},
      {"1,,3,4",               4, {1, keep, 3, 4}},          // a null keeps the item
      {"1 , , 3",              3, {1, keep, 3}},             // commas with blanks between
      {",5",                   2, {keep, 5}},                // a comma at the very start
      {", ,5",                 3, {keep, keep, 5}},
      {"1;2;;4",               4, {1, 2, keep, 4}},          // a semicolon acts as a comma
      {"1 2\n3 4",             4, {1, 2, 3, 4}},             // further lines while values lack
      {"\n\n \t\n1 2\n\n3 4",  4, {1, 2, 3, 4}},             // empty lines are passed over
      {"1\t2\t3\t4",           4, {1, 2, 3, 4}},
      {"1,2,\n3,4",            4, {1, 2, 3, 4}},             // a comma at a line end separates
      {"1,2\n,3,4",            4, {1, 2, 3, 4}},             // so does one at a line start
      {"1,2,\n,3",             4, {1, 2, keep, 3}},          // both: a null between
      {"1 2 / 3 4",            4, {1, 2, keep, keep}},       // a slash ends the read
      {"1/",                   2, {1, keep}},
      {"1,/",                  2, {1, keep}},
      {"/ 1 2",                2, {keep, keep}},
      {"2*5",                  2, {5, 5}},
      {"3*5",                  2, {5, 5}},                   // only the copies needed
      {"1 2*5 3",              4, {1, 5, 5, 3}},
      {"2*,3",                 3, {keep, keep, 3}},          // r* gives r nulls
      {"2* 3",                 3, {keep, keep, 3}},
      {"2*/",                  3, {keep, keep, keep}},
      {"007*5",                2, {5, 5}},
      {"99999999999999999999999*-2.5", 3, {-2.5f, -2.5f, -2.5f}},  // a count of any length
      {"1 2 3 4 5 6",          4, {1, 2, 3, 4}},             // the rest of the line is passed over
      {"1,2,3,4,abc",          4, {1, 2, 3, 4}},             // text included
      {"1,2,3,4,,,",           4, {1, 2, 3, 4}},
      {"-Infinity nan 1.5+3 7", 4, {-inf, nan, 1500, 7}},
      {"1.5D0,+2Q1,-3e-1,.5",  4, {1.5f, 20, -0.3f, 0.5f}},
      {"1\r\n2\r\n",           2, {1, 2}},                   // CR LF ends a line
      {"1,\r\n,2",             3, {1, keep, 2}},
      {"7",                    1, {7}},                      // a last line without a line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source src(c.text);
    std::vector<float> got(static_cast<std::size_t>(c.n), keep);
    const ReadResult r = read_free(*src.in, got.data(), c.n);
    EXPECT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(shown(got), shown(c.want));
  }
}

TEST(FreeRead, FailuresNameTheItemLineAndText) {
  struct Case {
    std::string text;
    int n;
    ReadStatus status;
    int item;
    long line;
    std::string bad;
  };
  const Case cases[] = {
      {"1 abc 3",         3, ReadStatus::bad_number,  2, 1, "abc"},
      {"1\n2 \"5\"",      3, ReadStatus::bad_number,  3, 2, "\"5\""},
      {"1 <0.5 3",        3, ReadStatus::bad_number,  2, 1, "<0.5"},
      {"1,-x",            2, ReadStatus::bad_number,  2, 1, "-x"},      // a sign then text
      {"1 3*abc",         4, ReadStatus::bad_number,  2, 1, "3*abc"},
      {"2*3*4",           2, ReadStatus::bad_number,  1, 1, "2*3*4"},
      {"1\r2",            2, ReadStatus::bad_number,  1, 1, "1\r2"},    // a lone CR is a character
      {"1 2\r",           2, ReadStatus::bad_number,  2, 1, "2\r"},
      {"0*5",             2, ReadStatus::bad_repeat,  1, 1, "0*5"},
      {"1 00*",           3, ReadStatus::bad_repeat,  2, 1, "00*"},
      {"-2*5",            2, ReadStatus::bad_repeat,  1, 1, "-2*5"},
      {"2x*5",            2, ReadStatus::bad_repeat,  1, 1, "2x*5"},
      {"*5",              2, ReadStatus::bad_repeat,  1, 1, "*5"},
      {"1.5*2",           2, ReadStatus::bad_repeat,  1, 1, "1.5*2"},
      {"1 2",             4, ReadStatus::end_of_file, 3, 1, ""},
      {"1,\n\n",          2, ReadStatus::end_of_file, 2, 2, ""},
      {"",                1, ReadStatus::end_of_file, 1, 0, ""},
      {"1 2 3\n",         4, ReadStatus::end_of_file, 4, 1, ""},
      {std::string(100, 'x'), 1, ReadStatus::bad_number, 1, 1, std::string(40, 'x')},  // cut to 40
      {"1 " + std::string(100, '7') + "y", 2, ReadStatus::bad_number, 2, 1, std::string(40, '7')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source src(c.text);
    std::vector<float> got(static_cast<std::size_t>(c.n), keep);
    const ReadResult r = read_free(*src.in, got.data(), c.n);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.item, c.item);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(std::string(r.text, static_cast<std::size_t>(r.text_len)), c.bad);
  }
}

TEST(FreeRead, EachReadBeginsWithTheNextLine) {
  Source src("1 2 3\n4 5 6\n\n7,\n,8\n9 / 10\n11\n12\n13");
  TextIn& in = *src.in;
  float v[2] = {keep, keep};
  ASSERT_EQ(read_free(in, v, 2).status, ReadStatus::ok);
  EXPECT_EQ(shown({v[0], v[1]}), shown({1, 2}));  // 3 is passed over
  ASSERT_EQ(read_free(in, v, 2).status, ReadStatus::ok);
  EXPECT_EQ(shown({v[0], v[1]}), shown({4, 5}));
  v[1] = keep;
  ASSERT_EQ(read_free(in, v, 1).status, ReadStatus::ok);  // empty line, then 7,
  EXPECT_EQ(v[0], 7.0f);
  ASSERT_EQ(read_free(in, v, 2).status, ReadStatus::ok);  // ",8": a null at the start
  EXPECT_EQ(shown({v[0], v[1]}), shown({7, 8}));
  v[0] = v[1] = keep;
  ASSERT_EQ(read_free(in, v, 2).status, ReadStatus::ok);  // "9 / 10": 10 is not read
  EXPECT_EQ(shown({v[0], v[1]}), shown({9, keep}));
  // A read of no values still takes a line.
  const ReadResult none = read_free(in, v, 0);
  EXPECT_EQ(none.status, ReadStatus::ok);
  EXPECT_EQ(none.line, 7);
  ASSERT_EQ(read_free(in, v, 1).status, ReadStatus::ok);
  EXPECT_EQ(v[0], 12.0f);
  // A line begun by someone else is finished first.
  EXPECT_EQ(get(in), '1');
  EXPECT_EQ(read_free(in, v, 0).status, ReadStatus::end_of_file);
  EXPECT_EQ(read_free(in, v, 1).status, ReadStatus::end_of_file);
}

TEST(FreeRead, LongValuesStayBoundedAndExact) {
  const std::string tie = "1.000000059604644775390625";  // halfway between 1 and the next float
  const std::string zeros(3000000, '0');
  Source src(tie + zeros + "1 " + "5" + zeros + "e-3000000\n" + "2*" + tie + zeros + "\n" + "1" +
             zeros + "," + std::string(5000000, ' ') + "-" + zeros + "\n");
  float v[2] = {keep, keep};
  ASSERT_EQ(read_free(*src.in, v, 2).status, ReadStatus::ok);
  EXPECT_EQ(bits_of(v[0]), 0x3f800001u);
  EXPECT_EQ(v[1], 5.0f);
  ASSERT_EQ(read_free(*src.in, v, 2).status, ReadStatus::ok);
  EXPECT_EQ(shown({v[0], v[1]}), shown({1, 1}));
  fp_clear();
  ASSERT_EQ(read_free(*src.in, v, 2).status, ReadStatus::ok);
  EXPECT_EQ(shown({v[0], v[1]}), shown({inf, -0.0f}));
  EXPECT_EQ(fp_flags() & ~fp_inexact, fp_overflow);
}

// A value that stops at a CR LF is taken a character at a time, and held
// until it is too long to hold; the lengths go across that edge (64). Each
// text is the tie between 1 and the next float, zeros, and a last 1 that
// lifts it above the tie: a character lost at the edge gives 1.
TEST(FreeRead, ValuesBeforeCrLfOfEveryLength) {
  const std::string tie = "1.000000059604644775390625";
  for (const std::size_t length : {27u, 63u, 64u, 65u, 66u, 128u, 129u, 130u}) {
    const std::string text = tie + std::string(length - tie.size() - 1, '0') + "1";
    SCOPED_TRACE("length " + std::to_string(text.size()));
    Source src(text + "\r\n2*" + text + "\r\n" + text + "x\r\n");
    float v[2] = {keep, keep};
    ASSERT_EQ(read_free(*src.in, v, 1).status, ReadStatus::ok);
    EXPECT_EQ(bits_of(v[0]), 0x3f800001u);
    ASSERT_EQ(read_free(*src.in, v, 2).status, ReadStatus::ok);
    EXPECT_EQ(bits_of(v[0]), 0x3f800001u);
    EXPECT_EQ(bits_of(v[1]), 0x3f800001u);
    const ReadResult r = read_free(*src.in, v, 1);
    EXPECT_EQ(r.status, ReadStatus::bad_number);
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(std::string(r.text, static_cast<std::size_t>(r.text_len)), (text + "x").substr(0, 40));
  }
}

// Values across the buffer's refills of a real file: many lines of values
// of varied length, blanks, commas and CR LF, read back four at a time.
TEST(FreeRead, ValuesAcrossBufferRefills) {
  const char* name = "free_read_test_values.txt";
  std::vector<float> written;
  std::string text;
  Bits rng;
  for (int line = 0; line < 30000; ++line) {
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t r = rng.next();
      const float x = from_bits((r & 0x3fffffff) | 0x30000000);
      written.push_back(x);
      char item[free_item_width];
      free_item(item, x);
      text += std::string(item, free_item_width);
      text += (r >> 30) == 0 ? "," : ((r >> 30) == 1 ? " ;" : " ");
    }
    text += (line % 3 == 0) ? "\r\n" : "\n";
  }
  std::FILE* f = std::fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  auto in = std::make_unique<TextIn>();
  open_in(*in, name);
  float v[4];
  for (std::size_t i = 0; i < written.size(); i += 4) {
    SCOPED_TRACE("line " + std::to_string(i / 4 + 1));
    const ReadResult r = read_free(*in, v, 4);
    ASSERT_EQ(r.status, ReadStatus::ok);
    ASSERT_EQ(r.line, static_cast<long>(i / 4 + 1));
    for (std::size_t k = 0; k < 4; ++k) ASSERT_TRUE(same(v[k], written[i + k]));
  }
  EXPECT_EQ(read_free(*in, v, 1).status, ReadStatus::end_of_file);
  close_in(*in);
  std::remove(name);
}

// Plain decimal numbers are converted where they stand: each text, ended
// by each character that ends a value (or by the end of the text), reads as
// the value and flags that to_number gives for it; texts just past the
// plain limits, or with an exponent or a repeat, take the other way to the
// same result.
TEST(FreeRead, PlainDecimalsReadAsToNumberConvertsThem) {
  std::vector<std::string> texts = {
      "0", "-0", "-0.0", ".5", "-.5", "5.", "-5.", "0.1749", "2518.10", "13026", "0.0099021",
      "999999999999999", "9999999999999999", "99999999999999.9", "0.999999999999", "0.9999999999999",
      "1.000000000001", "000000000000001", "0000000000000001", "16777217", "3.4028235e38",
      "1e39", "1e-46", "2*7.5", "-", ".", "-.", "1.5.2", "--1", "+2.5", "12345678.9",
      "0.000000000001", "0.0000000000001", "5\r6",
  };
  Bits rng;
  for (int k = 0; k < 2000; ++k) {
    const std::uint32_t r = rng.next();
    std::string t = (r & 1) != 0 ? "-" : "";
    const int digits = 1 + static_cast<int>((r >> 1) % 17);
    const int point = static_cast<int>((r >> 6) % static_cast<std::uint32_t>(digits + 2)) - 1;
    for (int d = 0; d < digits; ++d) {
      if (d == point) t += '.';
      t += static_cast<char>('0' + rng.next() % 10);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    for (const char* end : {",", " ", "\t", ";", "/", "\n", "\r\n", ""}) {
      SCOPED_TRACE("\"" + t + "\" ended by " + std::to_string(static_cast<int>(end[0])));
      float want = keep;
      fp_clear();
      const NumberStatus status = to_number(t, want);
      const unsigned want_flags = fp_flags();
      Source src(t + end + (*end != '\0' ? "8" : ""));
      float got[2] = {keep, keep};
      fp_clear();
      const ReadResult read = read_free(*src.in, got, 1);
      if (t == "2*7.5") {
        ASSERT_EQ(read.status, ReadStatus::ok);
        EXPECT_EQ(bits_of(got[0]), bits_of(7.5f));
        continue;
      }
      ASSERT_EQ(read.status, status == NumberStatus::ok ? ReadStatus::ok : ReadStatus::bad_number);
      EXPECT_EQ(fp_flags(), want_flags);
      if (status == NumberStatus::ok) {
        EXPECT_TRUE(same(got[0], want)) << bits_of(got[0]) << " " << bits_of(want);
        // The read goes on after the character that ended the value.
        if (std::string(end) != "/" && std::string(end) != "") {
          ASSERT_EQ(read_free(*src.in, got + 1, 1).status,
                    std::string(end) == "\n" || std::string(end) == "\r\n" ? ReadStatus::ok : ReadStatus::end_of_file);
        }
      }
    }
  }
}

TEST(FreeRead, RaisesNoFlagForOrdinaryValues) {
  Source src("0.1 1e-5 -Infinity nan\n3.3D-7,,1.40129846E-38 2*0.7\n");
  float v[4];
  fp_clear();
  ASSERT_EQ(read_free(*src.in, v, 4).status, ReadStatus::ok);
  ASSERT_EQ(read_free(*src.in, v, 4).status, ReadStatus::ok);
  EXPECT_EQ(fp_flags(), 0u);
}

TEST(FreeRead, OrFailEndsTheRunWithTheIoError) {
  struct Case {
    const char* text;
    int n;
  };
  const Case cases[] = {{"1 x", 2}, {"0*1", 1}, {"1", 2}};
  const EndsByException ends;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source src(c.text);
    float v[2];
    int status = 0;
    try {
      read_free_or_fail(*src.in, v, c.n);
    } catch (const RunEnded& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1);
  }
  Source good("1 2");
  float v[2];
  read_free_or_fail(*good.in, v, 2);
  EXPECT_EQ(shown({v[0], v[1]}), shown({1, 2}));
}

}  // namespace
}  // namespace velmaro
