#include "classical/anova.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "platform/bits.h"
#include "platform/fmath.h"

namespace velmaro {
namespace {

// Loads sites given as four values each (sample 1 analyses 1 and 2, sample
// 2 analyses 1 and 2), with their logarithms.
Design& design_of(std::initializer_list<std::array<float, 4>> sites) {
  static Design d;
  d.set_shape(0, 2, 2);
  for (const auto& s : sites) {
    const int i = d.nlabs() + 1;
    d.set_shape(i, 2, 2);
    const float* v = s.data();
    d.x(i, 1, 1) = v[0];
    d.x(i, 1, 2) = v[1];
    d.x(i, 2, 1) = v[2];
    d.x(i, 2, 2) = v[3];
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) d.ln(i, j, k) = log_f(d.x(i, j, k));
  }
  return d;
}

// The worked example: four sites 1 2 3 4 plus 0, 10, 20, 30. The values are
// the single-precision results of the steps worked by hand (2000 / 3 is
// 666.66669; sm is built from the rounded roots, so 2.2499998, not 2.25).
// The sample means are held under the design's sample count, whatever the
// analysis held before.
TEST(Anova, WorkedExample) {
  static Anova r;
  r.set_samples(3);
  anova(design_of({{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}}), r);
  EXPECT_EQ(r.nbatch(), 2);
  EXPECT_EQ(r.batch(1, 1), 1.5f);
  EXPECT_EQ(r.batch(1, 2), 3.5f);
  EXPECT_EQ(r.batch(4, 1), 31.5f);
  EXPECT_EQ(r.batch(4, 2), 33.5f);
  EXPECT_EQ(r.batch_of(2)[1], 13.5f);
  EXPECT_EQ(r.labs[1], 2.5f);
  EXPECT_EQ(r.labs[4], 32.5f);
  EXPECT_EQ(r.ybar, 17.5f);
  EXPECT_EQ(r.ssl, 2000.0f);
  EXPECT_EQ(r.ssb, 16.0f);
  EXPECT_EQ(r.sse, 4.0f);
  EXPECT_EQ(bits_of(r.msl), 0x4426aaabu);  // 666.66669, 2000 / 3 to the nearest float
  EXPECT_EQ(r.msb, 4.0f);
  EXPECT_EQ(r.mse, 0.5f);
  EXPECT_EQ(bits_of(r.se), 0x3f3504f3u);   // 0.70710677, the root of 0.5
  EXPECT_EQ(bits_of(r.sb), 0x3fa953fdu);   // 1.3228756, the root of (4 - 0.5) / 2
  // sl, sr and smp: tests/robust/float32_reference.py, bit for bit.
  EXPECT_EQ(bits_of(r.sl), 0x414df042u);   // 12.871157
  EXPECT_EQ(r.sm, 2.2499998f);
  EXPECT_EQ(r.smo, 1.4999999f);
  EXPECT_EQ(bits_of(r.sr), 0x4327eaabu);   // 167.91667
  EXPECT_EQ(bits_of(r.smp), 0x3fab837du);  // 1.3399502
}

TEST(Anova, EdgeCases) {
  static Anova r;
  // One site: no degree of freedom between sites.
  anova(design_of({{10, 12, 14, 15}}), r);
  EXPECT_EQ(r.ssl, 0.0f);
  EXPECT_TRUE(std::isnan(r.msl));
  EXPECT_EQ(r.sl, 0.0f);
  // Duplicate analyses that agree: the sampling component is msb / 2, so
  // sb is the root of 2.5 / 2 (0x3f8f1bbd from float32_reference.py).
  anova(design_of({{1, 1, 3, 3}, {5, 5, 6, 6}}), r);
  EXPECT_EQ(r.se, 0.0f);
  EXPECT_EQ(r.msb, 2.5f);
  EXPECT_EQ(bits_of(r.sb), 0x3f8f1bbdu);
  // More scatter between analyses than between samples: sb is 0, smo is se.
  anova(design_of({{1, 5, 1, 5}, {2, 8, 3, 7}}), r);
  EXPECT_EQ(r.sb, 0.0f);
  EXPECT_EQ(r.smo, r.se);
  // All values equal: every share is 0 / 0.
  anova(design_of({{5, 5, 5, 5}, {5, 5, 5, 5}}), r);
  EXPECT_EQ(r.sr, 0.0f);
  EXPECT_TRUE(std::isnan(r.smp));
  // A zero value: the logarithm branch is not a number, sbln is 0 (pos of
  // NaN), and the raw results are untouched.
  anova(design_of({{0, 2, 3, 4}, {11, 12, 13, 14}}), r);
  EXPECT_TRUE(std::isnan(r.mseln));
  EXPECT_EQ(r.sbln, 0.0f);
  EXPECT_TRUE(std::isnan(r.smoln));
  EXPECT_FALSE(std::isnan(r.smo));
}

// The limit is 2^-63, whose square 2^-126 is the smallest normal float: the
// values' magnitude against it, then the root mean square of the
// differences between a sample's two analyses.
TEST(SquaresUnderflow, ValuesAndDifferencesAgainstTwoToTheMinus63) {
  struct Case {
    const char* what;
    std::initializer_list<std::array<float, 4>> sites;
    TooSmall want;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"a table in units of 1e-22",
       {{1.2e-22f, 1.3e-22f, 1.1e-22f, 1.25e-22f}, {3.4e-22f, 3.3e-22f, 3.6e-22f, 3.5e-22f}}, TooSmall::values},
      {"largest just below 2^-63",
       {{0x1.fffffep-64f, 0x1p-64f, 0x1p-65f, 0x1p-64f}}, TooSmall::values},
      {"largest at 2^-63, no differences",
       {{0x1p-63f, 0x1p-63f, 0x1p-64f, 0x1p-64f}}, TooSmall::no},
      {"a negative value counts by its magnitude",
       {{-0x1p-63f, -0x1p-63f, 0x1p-66f, 0x1p-66f}}, TooSmall::no},
      // 2^-40 + 2^-63 is the float after 2^-40: a difference of 2^-63.
      {"root mean square of the differences at 2^-63",
       {{0x1.000002p-40f, 0x1p-40f, 0x1.000002p-40f, 0x1p-40f}}, TooSmall::no},
      {"root mean square of the differences 2^-63.5",
       {{0x1.000002p-40f, 0x1p-40f, 0x1p-40f, 0x1p-40f}}, TooSmall::differences},
      {"values about 1e-15 differing by about 1e-20",
       {{1.00000e-15f, 1.00001e-15f, 2.0e-15f, 2.00001e-15f}}, TooSmall::differences},
      {"values about 1e-15 differing by about 1e-17",
       {{1.00e-15f, 1.01e-15f, 2.00e-15f, 2.01e-15f}}, TooSmall::no},
      {"every value zero", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}, TooSmall::no},
      {"ordinary values", {{1.0f, 2.0f, 3.0f, 4.0f}, {0.5f, 0.6f, 0.7f, 0.8f}}, TooSmall::no},
      {"a value that is not finite is passed over",
       {{inf, 1.2e-22f, 1.1e-22f, 1.3e-22f}, {1.2e-22f, 1.0e-22f, 1.1e-22f, 1.3e-22f}}, TooSmall::values},
      {"the smallest subnormal", {{0x1p-149f, 0.0f, 0x1p-149f, 0x1p-149f}}, TooSmall::values},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(squares_underflow(design_of(c.sites)), c.want);
  }
}

}  // namespace
}  // namespace velmaro
