#include "report/fields.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/bits.h"
#include "platform/fpenv.h"
#include "sweep_size.h"
#include "bit_stream.h"

namespace velmaro {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

std::string fi(int w, std::int32_t n) {
  char out[64];
  const int len = field_i(out, w, n);
  return std::string(out, static_cast<std::size_t>(len));
}

std::string ff(int w, int d, float x) {
  char out[256];
  const int len = field_f(out, w, d, x);
  return std::string(out, static_cast<std::size_t>(len));
}

std::string item(float x) {
  char out[free_item_width + 1];
  out[free_item_width] = '#';  // a write beyond the item would show here
  const int len = free_item(out, x);
  EXPECT_EQ(out[free_item_width], '#');
  return std::string(out, static_cast<std::size_t>(len));
}

// ---------------------------------------------------------------- Iw

TEST(FieldI, RightAlignedOrAsterisks) {
  struct Case {
    int w;
    std::int32_t n;
    const char* want;
  };
  const Case cases[] = {
      {4, 25,          "  25"},
      {4, 0,           "   0"},
      {4, -999,        "-999"},
      {4, 10000,       "****"},   // five digits
      {4, -1000,       "****"},   // four digits and the sign
      {1, 7,           "7"},
      {1, -7,          "*"},
      {11, INT32_MIN,  "-2147483648"},
      {10, INT32_MIN,  "**********"},
      {12, INT32_MAX,  "  2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("I" + std::to_string(c.w) + " of " + std::to_string(c.n));
    EXPECT_EQ(fi(c.w, c.n), c.want);
  }
}

TEST(FieldI, WidthZeroWritesNothing) { EXPECT_EQ(fi(0, 5), ""); }

// ---------------------------------------------------------------- Fw.d

struct FCase {
  int w;
  int d;
  float x;
  const char* want;
};

void check_f(const FCase* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const FCase& c = cases[i];
    SCOPED_TRACE("F" + std::to_string(c.w) + "." + std::to_string(c.d) + " of bits " +
                 std::to_string(bits_of(c.x)));
    EXPECT_EQ(ff(c.w, c.d, c.x), c.want);
  }
}

TEST(FieldF, RightAlignedWithDecimals) {
  const FCase cases[] = {
      {4, 2, 2.0f,          "2.00"},
      {4, 2, 0.5f,          "0.50"},
      {5, 2, 9.5f,          " 9.50"},
      {5, 2, 95.0f,         "95.00"},
      {15, 6, 12.871157f,   "      12.871157"},
      {15, 6, 1000000.0f,   " 1000000.000000"},
      {15, 6, 10000000.0f,  "10000000.000000"},  // exactly fills the field
      {9, 6, 0.5f,          " 0.500000"},
      {9, 6, -0.5f,         "-0.500000"},
      {6, 0, 42.0f,         "   42."},           // no decimals: the point stays
      {3, 1, 1.25f,         "1.2"},              // a tie, to even
  };
  check_f(cases, std::size(cases));
}

TEST(FieldF, TieRoundsToEven) {
  // Exact ties of the binary value go to the even digit; 2.675f and 99.995f
  // are no ties: their stored values are 2.67499995... and 99.9950027...
  // (Python: decimal.Decimal(numpy.float32(2.675))).
  const FCase cases[] = {
      {5, 2, 0.125f,     " 0.12"},
      {5, 2, 0.375f,     " 0.38"},
      {5, 2, -0.125f,    "-0.12"},
      {5, 2, 2.675f,     " 2.67"},
      {5, 2, 99.995f,    "*****"},   // rounds to 100.00, six characters
      {3, 0, 0.5f,       " 0."},
      {3, 0, 1.5f,       " 2."},
      {3, 0, 2.5f,       " 2."},
      {6, 3, 1.0625f,    " 1.062"},
      {6, 3, 1.1875f,    " 1.188"},
  };
  check_f(cases, std::size(cases));
}

TEST(FieldF, MinusSignWheneverSignBitIsSet) {
  const FCase cases[] = {
      {5, 2, -0.001f,      "-0.00"},   // rounds to zero and keeps its sign
      {4, 2, -0.001f,      "-.00"},    // no column left for the 0
      {5, 2, -0.0f,        "-0.00"},
      {15, 6, -0.0000001f, "      -0.000000"},
      {4, 2, -0.5f,        "-.50"},
      {5, 2, 0.0f,         " 0.00"},
      {3, 2, 0.0f,         ".00"},
      {3, 1, -0.0f,        "-.0"},
  };
  check_f(cases, std::size(cases));
}

TEST(FieldF, TooWideGivesAsterisks) {
  const FCase cases[] = {
      {4, 2, 10.0f,          "****"},
      {4, 2, -1.0f,          "****"},
      {15, 6, 100000000.0f,  "***************"},   // needs 16
      {15, 7, 10000000.0f,   "***************"},   // needs 16
      {9, 6, 100.0f,         "*********"},         // needs 10
      {9, 6, 100.0f,         "*********"},
      {2, 2, 0.0f,           "**"},                // the point and 2 decimals need 3
      {10, 2, 3.4028235e38f, "**********"},
      {1, 0, 5.0f,           "*"},
  };
  check_f(cases, std::size(cases));
}

TEST(FieldF, SpecialTextsByWidth) {
  struct Case {
    int w;
    const char* plus_inf;
    const char* minus_inf;
    const char* not_a_number;
  };
  const Case cases[] = {
      {1,  "*",          "*",           "*"},
      {2,  "**",         "**",          "**"},
      {3,  "Inf",        "***",         "NaN"},
      {4,  " Inf",       "-Inf",        " NaN"},
      {5,  "  Inf",      " -Inf",       "  NaN"},
      {7,  "    Inf",    "   -Inf",     "    NaN"},
      {8,  "Infinity",   "    -Inf",    "     NaN"},
      {9,  " Infinity",  "-Infinity",   "      NaN"},
      {15, "       Infinity", "      -Infinity", "            NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("F" + std::to_string(c.w) + ".2");
    EXPECT_EQ(ff(c.w, 2, inf), c.plus_inf);
    EXPECT_EQ(ff(c.w, 2, -inf), c.minus_inf);
    EXPECT_EQ(ff(c.w, 2, nan), c.not_a_number);
    EXPECT_EQ(ff(c.w, 2, -nan), c.not_a_number);  // NaN never shows a sign
    EXPECT_EQ(ff(c.w, 2, from_bits(0x7f800001)), c.not_a_number);  // signalling NaN
  }
}

TEST(FieldF, SubnormalsShowTheirExactDigits) {
  // 2^-149 = 1.40129846432481707092372958328991613128026194187651577175706828388979108268586060148663818836212158203125e-45
  // (Python: decimal.Decimal(2**-149)), 149 decimals; further decimals are zeros.
  const std::string digits =
      "140129846432481707092372958328991613128026194187651577175706828388979108268586060148663818836212158203125";
  const std::string exact = "0." + std::string(44, '0') + digits;
  EXPECT_EQ(ff(152, 149, from_bits(1)), " " + exact);
  EXPECT_EQ(ff(160, 155, from_bits(1)), "   " + exact + "000000");
  EXPECT_EQ(ff(5, 2, from_bits(1)), " 0.00");
  EXPECT_EQ(ff(5, 2, from_bits(0x80000001)), "-0.00");
  // 2^-149 rounded to 45 decimals: 0.000...0001 (1.40 rounds down to 1).
  EXPECT_EQ(ff(47, 45, from_bits(1)), "0." + std::string(44, '0') + "1");
}

// Slow reference for Fw.d built with integer arithmetic only, for magnitudes
// m * 2^e with -40 <= e <= 7 and d <= 9: round(m * 10^d / 2^-e), ties to even,
// laid out by the rule of the field.
std::string reference_f(int w, int d, float x) {
  const std::uint32_t b = bits_of(x);
  const bool negative = (b >> 31) != 0;
  const std::uint32_t biased = (b >> 23) & 0xff;
  const std::uint64_t m = biased ? (b & 0x7fffff) | 0x800000 : (b & 0x7fffff);
  const int e = biased ? static_cast<int>(biased) - 150 : -149;
  std::uint64_t p10 = 1;
  for (int i = 0; i < d; ++i) p10 *= 10;
  std::uint64_t q;
  if (e >= 0) {
    q = (m << e) * p10;
  } else {
    const std::uint64_t p = m * p10;  // < 2^24 * 10^9 < 2^54
    const int s = -e;
    q = s >= 64 ? 0 : p >> s;
    const std::uint64_t rem = s >= 64 ? p : p - (q << s);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
  }
  const std::uint64_t whole = q / p10;
  std::string frac = d == 0 ? "" : std::to_string(q % p10);
  frac = std::string(static_cast<std::size_t>(d) - frac.size(), '0') + frac;
  const std::string before = whole == 0 ? "" : std::to_string(whole);
  std::string text = std::string(negative ? "-" : "") + before + "." + frac;
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  if (before.empty() && static_cast<int>(text.size()) < w)
    text = std::string(negative ? "-" : "") + "0." + frac;
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

TEST(FieldF, MatchesIntegerReference) {
  Bits rng;
  for (int i = 0; i < 300000; ++i) {
    const std::uint32_t r = rng.next();
    // Exponent field 87..157 gives e = -63..7; below e = -40 the value is
    // below 2^-17 and only rounding to zero is checked there.
    const std::uint32_t biased = 87 + (r >> 8) % 71;
    const std::uint32_t b = (r & 0x807fffff) | (biased << 23);
    const int d = static_cast<int>(r % 10);
    const int w = 1 + static_cast<int>((r >> 4) % 20);
    const float x = from_bits(b);
    SCOPED_TRACE("F" + std::to_string(w) + "." + std::to_string(d) + " of bits " +
                 std::to_string(b));
    ASSERT_EQ(ff(w, d, x), reference_f(w, d, x));
  }
}

TEST(FieldF, RaisesNoFlag) {
  const float values[] = {from_bits(1),          from_bits(0x807fffff), from_bits(0x00400000),
                          0.1f,                  -2.675f,               3.4028235e38f,
                          inf,                   -inf,                  nan,
                          from_bits(0x7f800001), 0.0f,                  -0.0f};
  fp_clear();
  for (float x : values)
    for (int d = 0; d < 60; d += 7) ff(70, d, x);
  EXPECT_EQ(fp_flags(), 0u);
}

// ---------------------------------------------------------------- free items

TEST(FreeItem, SixteenCharactersByMagnitude) {
  // Reference texts: Python's decimal module on the exact binary value,
  // rounded half-even to 9 significant digits.
  struct Case {
    float x;
    const char* want;
  };
  const Case cases[] = {
      {1.0f,                   "  1.00000000    "},
      {12.5f,                  "  12.5000000    "},
      {0.1f,                   " 0.100000001    "},   // 0x3dcccccd, the fixed form's lowest
      {123456789.0f,           "  123456792.    "},   // stored as 123456792; the point stays
      {1e-5f,                  "  9.99999975E-06"},
      {0.05f,                  "  5.00000007E-02"},
      {-0.015f,                " -1.49999997E-02"},
      {1e9f,                   "  1.00000000E+09"},   // 10^9 is no longer fixed
      {0.0f,                   "  0.00000000    "},
      {-0.0f,                  " -0.00000000    "},
      {-0.5f,                  "-0.500000000    "},   // fills the 12 columns
      {3.14159265f,            "  3.14159274    "},
      {1.001953125f,           "  1.00195312    "},   // 1 + 2^-9: a tie, to even
      {1.005859375f,           "  1.00585938    "},   // 1 + 3 * 2^-9: a tie, to even
      {from_bits(0x3dcccccc),  "  9.99999940E-02"},   // the float below 0.1f
      {from_bits(0x3f7fffff),  " 0.999999940    "},   // the float below 1
      {from_bits(0x4e6e6b27),  "  999999936.    "},   // the float below 10^9
      {from_bits(0x4e6e6b29),  "  1.00000006E+09"},   // the float above 10^9
      {1e10f,                  "  1.00000000E+10"},
      {from_bits(0x7f7fffff),  "  3.40282347E+38"},   // the largest float
      {from_bits(0x00800000),  "  1.17549435E-38"},   // the smallest normal
      {from_bits(0x00000001),  "  1.40129846E-45"},   // the smallest subnormal
      {from_bits(0x80000001),  " -1.40129846E-45"},
      {0x1p-14f,               "  6.10351562E-05"},   // 6.103515625e-05: a tie, to even
      {inf,                    "        Infinity"},
      {-inf,                   "       -Infinity"},
      {nan,                    "             NaN"},
      {-nan,                   "             NaN"},   // NaN never shows a sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("bits " + std::to_string(bits_of(c.x)));
    EXPECT_EQ(item(c.x), c.want);
  }
}

// Slow reference for a float item: the digits from std::to_chars with the
// precision the form asks for, laid out by hand.
std::string reference_item(float x) {
  const std::uint32_t b = bits_of(x);
  const std::uint32_t mag = b & 0x7fffffff;
  const bool negative = (b >> 31) != 0;
  auto right = [](std::string t, std::size_t width) {
    return std::string(width - t.size(), ' ') + t;
  };
  if (mag > 0x7f800000) return right("NaN", 16);
  if (mag == 0x7f800000) return right(negative ? "-Infinity" : "Infinity", 16);
  if (mag == 0) return right(negative ? "-0.00000000" : "0.00000000", 12) + "    ";
  const float a = from_bits(mag);
  char buf[64];
  if (a >= 0.1f && a < 1e9f) {
    const int whole = a < 1.0f ? 0 : static_cast<int>(std::to_string(static_cast<std::uint32_t>(a)).size());
    const int decimals = whole == 0 ? 9 : 9 - whole;
    std::string t(buf, std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals).ptr);
    if (decimals == 0) t += '.';
    return right((negative ? "-" : "") + t, 12) + "    ";
  }
  std::string t(buf, std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 8).ptr);
  t[t.find('e')] = 'E';
  return right((negative ? "-" : "") + t, 16);
}

// Floats within a few steps of every power of ten, where the digits change
// their count and the decade estimate of the scientific form is at its
// edges; from std::from_chars of "1e<k>".
std::vector<std::uint32_t> near_powers_of_ten() {
  std::vector<std::uint32_t> out;
  for (int k = -45; k <= 38; ++k) {
    const std::string t = "1e" + std::to_string(k);
    float p = 0.0f;
    std::from_chars(t.data(), t.data() + t.size(), p);
    const std::uint32_t b = bits_of(p);
    for (std::uint32_t step = 0; step < 5; ++step) {
      out.push_back(b + step);
      if (b >= step) out.push_back(b - step);
    }
  }
  for (std::uint32_t b = 0; b < 1000; ++b) out.push_back(b);                     // smallest subnormals
  for (std::uint32_t b = 0x7f7fff00; b < 0x7f800000; ++b) out.push_back(b);       // largest floats
  for (std::uint32_t b = 0x007fff00; b < 0x00800100; ++b) out.push_back(b);       // subnormal to normal
  for (int k = -149; k < 128; ++k) out.push_back(bits_of(std::ldexp(1.0f, k)));   // powers of two
  return out;
}

TEST(FreeItem, MatchesToCharsReference) {
  for (std::uint32_t b : near_powers_of_ten()) {
    SCOPED_TRACE("bits " + std::to_string(b));
    ASSERT_EQ(item(from_bits(b)), reference_item(from_bits(b)));
    ASSERT_EQ(item(from_bits(b | 0x80000000u)), reference_item(from_bits(b | 0x80000000u)));
  }
  Bits rng;
  for (int i = 0; i < swept(1000000); ++i) {
    const std::uint32_t b = rng.next();
    SCOPED_TRACE("bits " + std::to_string(b));
    ASSERT_EQ(item(from_bits(b)), reference_item(from_bits(b)));
  }
}

// Every float: about ten minutes. Run with --gtest_also_run_disabled_tests.
TEST(FreeItem, DISABLED_ExhaustiveMatchesToCharsReference) {
  std::uint32_t b = 0;
  do {
    if (item(from_bits(b)) != reference_item(from_bits(b))) {
      ADD_FAILURE() << "bits " << b << ": " << item(from_bits(b)) << " vs "
                    << reference_item(from_bits(b));
      return;
    }
  } while (++b != 0);
}

TEST(FreeItem, RaisesNoFlag) {
  fp_clear();
  for (std::uint32_t b = 0; b < 0x00800100; b += 0x1357) item(from_bits(b));  // subnormals
  for (std::uint32_t b : {0x7f800001u, 0xffc00000u, 0x7f800000u, 0x7f7fffffu}) item(from_bits(b));
  EXPECT_EQ(fp_flags(), 0u);
}

TEST(FreeFloats, OneBlankThenItemsSeparatedByOneBlank) {
  const float values[] = {1.0f, -0.015f, 0.0f, inf};
  char out[100];
  const int len = free_floats(out, values, 4);
  EXPECT_EQ(len, 68);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)),
            std::string(" ") + "  1.00000000    " + " " + " -1.49999997E-02" + " " +
                "  0.00000000    " + " " + "        Infinity");
  EXPECT_EQ(free_floats(out, values, 0), 0);  // no items: an empty line
  EXPECT_EQ(free_floats(out, values, 1), 17);
}

}  // namespace
}  // namespace velmaro
