#include "report/number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bit_stream.h"
#include "platform/bits.h"
#include "sweep_size.h"
#include "platform/fpenv.h"
#include "report/fields.h"

namespace velmaro {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// A value that no conversion below gives: what a rejected text leaves.
constexpr float keep = -99.0f;

// Bit for bit, with every NaN alike.
bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || bits_of(a) == bits_of(b);
}

struct NumberCase {
  const char* text;
  std::uint32_t bits;
};

TEST(ToNumber, ReadsTheNumberForms) {
  // Bits of the expected floats: hand conversions, checked with Python's
  // struct.pack('<f', ...) on the same decimal values.
  const NumberCase cases[] = {
      {"7",            0x40e00000},   // a whole number is a float
      {"+7",           0x40e00000},
      {"-7",           0xc0e00000},
      {"1.5",          0x3fc00000},
      {".5",           0x3f000000},
      {"5.",           0x40a00000},
      {"-.5",          0xbf000000},
      {"00012",        0x41400000},
      {"1.5e3",        0x44bb8000},   // 1500
      {"1.5E3",        0x44bb8000},
      {"1.5d3",        0x44bb8000},
      {"1.5D+3",       0x44bb8000},
      {"1.5q3",        0x44bb8000},
      {"1.5Q+3",       0x44bb8000},
      {"1.5+3",        0x44bb8000},   // a sign alone begins the exponent
      {"1.5-3",        0x3ac49ba6},   // 0.0015
      {"-1.5-3",       0xbac49ba6},
      {"15E-4",        0x3ac49ba6},
      {"1.e1",         0x41200000},
      {"0",            0x00000000},
      {"-0",           0x80000000},   // zero keeps its sign
      {"-0.0e-50",     0x80000000},
      {"0.1",          0x3dcccccd},
      {"inf",          0x7f800000},
      {"Inf",          0x7f800000},
      {"+INFINITY",    0x7f800000},
      {"-Infinity",    0xff800000},
      {"-iNf",         0xff800000},
      {"nan",          0x7fc00000},
      {"NaN",          0x7fc00000},
      {"-NAN",         0xffc00000},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    float v = keep;
    ASSERT_EQ(to_number(c.text, v), NumberStatus::ok);
    EXPECT_EQ(bits_of(v), c.bits);
  }
}

TEST(ToNumber, RejectsOtherTexts) {
  const char* const cases[] = {
      "",       ".",       "+",       "-",       "1.5e",    "1.5e+",   "+-1",
      "--1",    "1..2",    "0x1p3",   "abc",     "\"5\"",   "1,5",     "1 5",
      "e5",     ".e5",     "+.e5",    "1e5.5",   "1.5f",    "in",      "infinit",
      "infinityy", "nanx", "nan(1)",  "1e--5",   "5-",      "5+",      "1.5ee3",
      "1.5de3", "1.5+",    "<5",      "5%",      "1\r",     "\xd9\xa1", "1*2",
      "Inf5",   "5Inf",    "1.5e3e3", "1.5+3+3", "e",       "-e5",     "0.5.",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    float v = keep;
    EXPECT_EQ(to_number(c, v), NumberStatus::bad);
    EXPECT_EQ(v, keep);  // a text that is no number leaves the value
  }
}

TEST(ToNumber, RoundsToNearestTiesToEven) {
  // Halfway points worked out by hand from the float spacing: 2^-23 above 1,
  // 2 above 2^24.
  const NumberCase cases[] = {
      {"1.000000059604644775390625",   0x3f800000},   // 1 + 2^-24: a tie, to even 1
      {"1.0000000596046447753906251",  0x3f800001},   // just above the tie
      {"1.0000000596046447753906249",  0x3f800000},   // just below it
      {"1.000000178813934326171875",   0x3f800002},   // 1 + 3 * 2^-24: a tie, to even
      {"16777217",                     0x4b800000},   // 2^24 + 1: a tie, to even 2^24
      {"16777219",                     0x4b800002},   // 2^24 + 3: a tie, to even 2^24 + 4
      {"2.675",                        0x402b3333},
      {"0.100000001",                  0x3dcccccd},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    float v = keep;
    ASSERT_EQ(to_number(c.text, v), NumberStatus::ok);
    EXPECT_EQ(bits_of(v), c.bits);
  }
}

TEST(ToNumber, OverflowAndUnderflowRaiseTheirFlags) {
  struct Case {
    std::string text;
    std::uint32_t bits;
    unsigned flags;
  };
  const std::string smallest_subnormal =  // 2^-149 exactly (Python: decimal.Decimal(2**-149))
      "1.40129846432481707092372958328991613128026194187651577175706828388979108268586060148663818836212158203125e-45";
  const Case cases[] = {
      {"1e39",                  0x7f800000, fp_overflow},
      {"-1e39",                 0xff800000, fp_overflow},
      {"3.4028235e38",          0x7f7fffff, 0},              // rounds to the largest float
      {"3.40282357e38",         0x7f800000, fp_overflow},    // above the halfway point to 2^128
      {"1e999999999999",        0x7f800000, fp_overflow},    // an exponent beyond any int
      {"-1" + std::string(100000, '0'), 0xff800000, fp_overflow},
      {"1e-40",                 0x000116c2, fp_underflow},   // subnormal, not exact
      {"1e-45",                 0x00000001, fp_underflow},
      {"7.1e-46",               0x00000001, fp_underflow},   // above half of 2^-149
      {"1e-46",                 0x00000000, fp_underflow},   // rounds to zero
      {"1e-50",                 0x00000000, fp_underflow},
      {"-1e-50",                0x80000000, fp_underflow},   // zero with its sign
      {"1e-999999999999",       0x00000000, fp_underflow},
      {"0.0e-50",               0x00000000, 0},              // the value is zero: exact
      {"0e999999999999",        0x00000000, 0},
      {smallest_subnormal,      0x00000001, 0},              // exactly 2^-149
      {"-" + smallest_subnormal, 0x80000001, 0},
      {"5.8774717541114375398436826861112283890933277838604376075437585313920862972736358642578125e-39",
                                0x00400000, 0},              // exactly 2^-127 (Python, as above)
      {"1.1754943e-38",         0x00800000, 0},              // rounds up to the smallest normal
      {"1.17549428e-38",        0x007fffff, fp_underflow},   // the largest subnormal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    fp_clear();
    float v = keep;
    ASSERT_EQ(to_number(c.text, v), NumberStatus::ok);
    // Overflow and underflow come with inexact, as in IEEE arithmetic.
    const unsigned raised = fp_flags() & ~fp_inexact;
    EXPECT_EQ(bits_of(v), c.bits);
    EXPECT_EQ(raised, c.flags);
  }
}

TEST(ToNumber, LeavesOtherFlagsAlone) {
  const char* const texts[] = {"0.1", "1.5+3", "3.3D-7", "1e-40", "-Infinity", "nan", "123456792."};
  fp_clear();
  float v;
  for (const char* t : {"0.1", "1.5+3", "3.3D-7", "-Infinity", "nan", "123456792.", "2.675"})
    to_number(t, v);
  EXPECT_EQ(fp_flags(), 0u);  // no inexact, no denormal
  // Flags raised before stay raised.
  raise_invalid();
  const unsigned before = fp_flags();
  for (const char* t : texts) to_number(t, v);
  EXPECT_EQ(fp_flags() & before, before);
}

TEST(ToNumber, LongTextsKeepEveryDigitThatMatters) {
  const std::string tie = "1.000000059604644775390625";  // halfway between 1 and the next float
  const std::string zeros(1000000, '0');
  struct Case {
    std::string text;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {tie + std::string(1000, '0'),               0x3f800000},  // still a tie
      {tie + std::string(1000, '0') + "1",         0x3f800001},  // a last digit breaks it
      {tie + zeros + "1",                          0x3f800001},
      {"1" + zeros + "e-1000000",                  0x3f800000},
      {"0." + zeros + "1e1000010",                 0x4e6e6b28},  // 10^9
      {zeros + "1.5",                              0x3fc00000},  // leading zeros
      {"-" + zeros + "2.5+0",                      0xc0200000},
      {"1" + zeros + "e-999990",                   0x501502f9},  // 10^10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + "... of " + std::to_string(c.text.size()));
    float v = keep;
    ASSERT_EQ(to_number(c.text, v), NumberStatus::ok);
    EXPECT_EQ(bits_of(v), c.bits);
  }
}

// Short texts of the common form go straight to std::from_chars; the same
// number with 70 leading zeros goes through the full scan of the text. Both
// must give the same float and the same flags.
TEST(ToNumber, FullScanAgreesWithDirectConversion) {
  Bits rng;
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t r = rng.next();
    const std::uint32_t r2 = rng.next();
    // Random digits with a point somewhere and an exponent from -60 to 60.
    std::string digits = std::to_string(r) + std::to_string(r2 % 1000);
    const std::size_t at = r2 % (digits.size() + 1);
    digits.insert(at, ".");
    const int exponent = static_cast<int>(r2 >> 8) % 121 - 60;
    const std::string sign = (r & 1) ? "-" : ((r & 2) ? "+" : "");
    const std::string text = digits + "e" + std::to_string(exponent);
    SCOPED_TRACE(sign + text);
    fp_clear();
    float direct = keep;
    ASSERT_EQ(to_number(sign + text, direct), NumberStatus::ok);
    const unsigned direct_flags = fp_flags() & ~fp_inexact;
    fp_clear();
    float scanned = keep;
    ASSERT_EQ(to_number(sign + std::string(70, '0') + text, scanned), NumberStatus::ok);
    const unsigned scanned_flags = fp_flags() & ~fp_inexact;
    ASSERT_EQ(bits_of(direct), bits_of(scanned));
    ASSERT_EQ(direct_flags, scanned_flags);
  }
}

// Short significands with small exponents are converted through double
// arithmetic; the library's conversion is the reference, bit for bit. The
// texts are random significands of 1 to 15 digits with a point anywhere and
// exponents around the edges of that path (-25 to 25), and exact ties.
TEST(ToNumber, ShortTextsAgreeWithLibraryConversion) {
  Bits rng;
  std::vector<std::string> texts = {"16777217", "16777219", "33554435", "0.1", "1e-12",
                                    "999999999999999e-12", "9007199254740993", "1e22",
                                    "123456789012345e8", "0.000000000001", "5e-13"};
  for (int i = 0; i < 400000; ++i) {
    const std::uint32_t r = rng.next();
    const std::uint32_t r2 = rng.next();
    std::string digits = std::to_string((static_cast<std::uint64_t>(r) << 20 | r2) %
                                        ((std::uint64_t{1} << (r2 % 50 + 1)) + 1));
    if (digits.size() > 15) digits.resize(15);
    digits.insert(r % (digits.size() + 1), ".");
    if (digits == ".") digits = "0.";
    const int exponent = static_cast<int>(r2 >> 8) % 51 - 25;
    texts.push_back((r & 1 ? "-" : "") + digits + "e" + std::to_string(exponent));
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    float reference = keep;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), reference);
    if (r.ec != std::errc()) continue;
    float value = keep;
    ASSERT_EQ(to_number(text, value), NumberStatus::ok);
    ASSERT_EQ(bits_of(value), bits_of(reference));
  }
}

// The number of a free-format item: the item without its blanks.
std::string item_number(float x) {
  char item[free_item_width];
  free_item(item, x);
  const std::string t(item, free_item_width);
  const std::size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

// Nine significant digits give back every float: a free-format item read
// back is the same float, bit for bit.
TEST(ToNumber, ReadsBackEveryFreeItem) {
  std::vector<std::uint32_t> bits;
  for (std::uint32_t b = 0; b < 5000; ++b) bits.push_back(b);           // smallest subnormals
  for (std::uint32_t b = 0x007ff000; b < 0x00801000; ++b) bits.push_back(b);  // to the normals
  for (std::uint32_t b = 0x7f7ff000; b < 0x7f800001; ++b) bits.push_back(b);  // the largest, inf
  bits.push_back(0x7fc00000);
  Bits rng;
  for (int i = 0; i < swept(4000000); ++i) bits.push_back(rng.next());  // several million patterns
  for (const std::uint32_t b : bits) {
    for (const std::uint32_t s : {0u, 0x80000000u}) {
      const float x = from_bits(b | s);
      const std::string t = item_number(x);
      float back = keep;
      ASSERT_EQ(to_number(t, back), NumberStatus::ok) << t;
      ASSERT_TRUE(same(back, x)) << t;
    }
  }
}

// Every float: about five minutes. Run with --gtest_also_run_disabled_tests.
TEST(ToNumber, DISABLED_ExhaustiveReadsBackEveryFreeItem) {
  std::uint32_t b = 0;
  do {
    const float x = from_bits(b);
    const std::string t = item_number(x);
    float back = keep;
    if (to_number(t, back) != NumberStatus::ok || !same(back, x)) {
      ADD_FAILURE() << "bits " << b << ": " << t;
      return;
    }
  } while (++b != 0);
}

}  // namespace
}  // namespace velmaro
