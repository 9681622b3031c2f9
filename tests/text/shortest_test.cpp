#include "text/shortest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "bit_stream.h"
#include "platform/bits.h"
#include "platform/fpenv.h"

namespace velmaro {
namespace {

float read_float(const std::string& t) {
  float x = 0;
  const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), x);
  EXPECT_EQ(r.ec, std::errc()) << t;
  EXPECT_EQ(r.ptr, t.data() + t.size()) << t;
  return x;
}

double read_double(const std::string& t) {
  double x = 0;
  const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), x);
  EXPECT_EQ(r.ec, std::errc()) << t;
  return x;
}

// Significant digits of a decimal text: the digits before any exponent,
// without leading and trailing zeros.
int significant_digits(const std::string& t) {
  std::string digits;
  for (const char ch : t) {
    if (ch == 'e') break;
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const std::size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

// The slow reference: the shortest correctly rounded exponent form
// (std::to_chars scientific with precision p - 1, p = 1, 2, ...) that reads
// back to the same float.
std::string reference_exponent_form(float x) {
  for (int p = 1; p <= 9; ++p) {
    char text[64];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, p - 1);
    float back = 0;
    std::from_chars(text, r.ptr, back);
    if (bits_of(back) == bits_of(x)) return std::string(text, r.ptr);
  }
  return {};
}

// The examples of the header, and the edges of the float range. Each text
// was checked by reading it back (the test does it again).
TEST(Shortest, FloatTable) {
  struct Case {
    std::uint32_t bits;
    const char* want;
  };
  const Case cases[] = {
      {0x4B3FE959u, "12577113"},        // a mean of the example table: an integer, no decimals
      {0x3DCCCCCDu, "0.1"},             // 0.1f, not 0.100000001
      {0x4B189680u, "1e+07"},           // 10^7: the exponent form is shorter
      {0x42C80000u, "100"},             // the plain form is shorter
      {0x3F800000u, "1"},
      {0x00000000u, "0"},
      {0x80000000u, "-0"},              // the sign of a negative zero stays
      {0x00000001u, "1e-45"},           // the least subnormal
      {0x007FFFFFu, "1.1754942e-38"},   // the greatest subnormal
      {0x00800000u, "1.1754944e-38"},   // the least normal
      {0x7F7FFFFFu, "3.4028235e+38"},   // the greatest float
      {0xFF7FFFFFu, "-3.4028235e+38"},
      {0x3EAAAAABu, "0.33333334"},      // 1/3: nine digits
      {0x3727C5ACu, "1e-05"},
      {0x7F800000u, "inf"},
      {0xFF800000u, "-inf"},
      {0x7FC00000u, "nan"},
      {0xFFC00000u, "nan"},             // no sign on not a number
      {0x7F800001u, "nan"},             // a signalling NaN
  };
  for (const Case& c : cases) {
    const float x = from_bits(c.bits);
    SCOPED_TRACE(c.want);
    EXPECT_EQ(shortest(x), c.want);
    if (std::strcmp(c.want, "nan") != 0 && std::strcmp(c.want, "inf") != 0 &&
        std::strcmp(c.want, "-inf") != 0) {
      EXPECT_EQ(bits_of(read_float(c.want)), c.bits);
    }
  }
}

TEST(Shortest, DoubleTable) {
  struct Case {
    double x;
    const char* want;
  };
  const Case cases[] = {
      {0.1,                          "0.1"},
      {static_cast<double>(0.1f),    "0.10000000149011612"},  // a float's value needs 17 digits as a double
      {1e300,                        "1e+300"},
      {5e-324,                       "5e-324"},               // the least subnormal double
      {2.2250738585072014e-308,      "2.2250738585072014e-308"},
      {-1.5,                         "-1.5"},
      {std::numeric_limits<double>::infinity(),  "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(shortest(c.x), c.want);
    if (std::isfinite(c.x)) {
      EXPECT_EQ(read_double(c.want), c.x);
    }
  }
}

// 200000 floats from all finite patterns: each text reads back to the same
// float and is no longer than the reference's exponent form; where it has an
// exponent or a decimal point, it has the reference's significant digits.
// (A plain integer is written with all its digits, as 297836511232 for
// 2.9783651e+11: chosen when it is not longer than the exponent form.)
TEST(Shortest, RandomFloatsReadBackWithFewestDigits) {
  Bits bits;
  int checked = 0;
  while (checked < 200000) {
    const std::uint32_t b = bits.next();
    if ((b & 0x7F800000u) == 0x7F800000u) continue;
    const float x = from_bits(b);
    const std::string t = shortest(x);
    ASSERT_EQ(bits_of(read_float(t)), b) << t;
    const std::string ref = reference_exponent_form(x);
    ASSERT_LE(t.size(), ref.size()) << t;
    if (t.find_first_of(".e") != std::string::npos) {
      ASSERT_EQ(significant_digits(t), significant_digits(ref)) << t;
    }
    ++checked;
  }
}

TEST(Shortest, RandomDoublesReadBack) {
  Bits bits;
  for (int k = 0; k < 100000; ++k) {
    const std::uint64_t b = (std::uint64_t{bits.next()} << 32) | bits.next();
    double x;
    std::memcpy(&x, &b, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string t = shortest(x);
    ASSERT_LE(t.size(), static_cast<std::size_t>(shortest_double_width));
    double back;
    std::from_chars(t.data(), t.data() + t.size(), back);
    std::uint64_t bb;
    std::memcpy(&bb, &back, sizeof bb);
    ASSERT_EQ(bb, b) << t;
  }
}

// std::to_chars raises the denormal flag on a subnormal value: the helper
// puts the flags back.
TEST(Shortest, KeepsTheFlags) {
  fp_clear();
  EXPECT_EQ(shortest(from_bits(0x00000001u)), "1e-45");
  EXPECT_EQ(shortest(5e-324), "5e-324");
  EXPECT_EQ(fp_flags(), 0u);
}


// Significant digits for reading, rounded from the exact value of the
// float or double given. The exact values behind the ties come from
// Python's decimal.Decimal of the float (struct.pack('f', x)).
TEST(Significant, TableOfCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    double x;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      // x                          digits  text
      {54.42708f,                   4,      "54.43"},
      {5.7909045f,                  4,      "5.791"},
      {9.9995f,                     4,      "10.00"},     // 9.99950027...: above the tie
      {9.9995,                      4,      "9.999"},     // the double 9.99949999...: below it
      {9.9994f,                     4,      "9.999"},
      {0.125,                       2,      "0.12"},      // an exact tie: to even
      {0.375,                       2,      "0.38"},      // an exact tie: to even
      {99995.0f,                    4,      "100000"},    // an exact tie, up to even 1000
      {12577113.0f,                 4,      "12580000"},
      {2.5f,                        4,      "2.500"},     // trailing zeros are significant
      {1.0f,                        4,      "1.000"},
      {10.0f,                       4,      "10.00"},
      {100.0f,                      4,      "100.0"},
      {1000.0f,                     4,      "1000"},
      {10000.0f,                    4,      "10000"},
      {0.1f,                        4,      "0.1000"},
      {0.001f,                      2,      "0.0010"},
      {0.00001f,                    3,      "0.0000100"},  // 1e-5: still plain
      {1e-7f,                       3,      "1.00e-07"},   // below 1e-5: exponent form
      {1e15,                        4,      "1.000e+15"},
      {999999999999999.0,           4,      "1.000e+15"},  // rounds up into the exponent form
      {-42.17342f,                  4,      "-42.17"},
      {-0.0f,                       4,      "0"},
      {0.0f,                        9,      "0"},
      {3.4028235e38f,               4,      "3.403e+38"},
      {1e-45f,                      2,      "1.4e-45"},
      {42.173428f,                  9,      "42.1734276"},
      {42.173428f,                  2,      "42"},
      {nan,                         4,      "NaN"},
      {inf,                         4,      "Infinity"},
      {-inf,                        4,      "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.x));
    EXPECT_EQ(significant(c.x, c.digits), c.text);
  }
}

}  // namespace
}  // namespace velmaro
