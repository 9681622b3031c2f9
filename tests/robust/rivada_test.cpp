#include "robust/rivada.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "classical/anova.h"
#include "platform/bits.h"

namespace velmaro {
namespace {

struct Analysis {
  Design d;
  Anova r;
  RobustWork w;
};

// Runs both analyses on sites given as four values each (sample 1 analyses
// 1 and 2, sample 2 analyses 1 and 2).
Analysis& analyse(const std::vector<std::array<float, 4>>& sites) {
  static Analysis a;
  a.d.set_shape(0, 2, 2);
  for (const auto& s : sites) {
    const int i = a.d.nlabs() + 1;
    a.d.set_shape(i, 2, 2);
    a.d.x(i, 1, 1) = s[0];
    a.d.x(i, 1, 2) = s[1];
    a.d.x(i, 2, 1) = s[2];
    a.d.x(i, 2, 2) = s[3];
  }
  anova(a.d, a.r);
  rivada(a.d, a.r, a.w);
  return a;
}

// The worked example: no residual reaches its limit after the first pass,
// so every level stops after its second pass and every robust mean square
// is the classical one divided by 0.7785.
TEST(Rivada, WorkedExampleStopsAfterTwoPasses) {
  const Analysis& a = analyse({{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}});
  EXPECT_EQ(a.w.level[0].passes, 2);
  EXPECT_EQ(a.w.level[1].passes, 2);
  EXPECT_EQ(a.w.level[2].passes, 2);
  EXPECT_EQ(a.r.mse, 0.6422607f);
  EXPECT_EQ(a.r.msb, 5.1380854f);
  EXPECT_EQ(a.r.msl, 856.34766f);
  EXPECT_EQ(a.r.se, 0.8014117f);
  EXPECT_EQ(a.r.sb, 1.4993039f);
  EXPECT_EQ(a.r.sl, 14.587749f);
  EXPECT_EQ(a.r.sm, 2.8901730f);
  EXPECT_EQ(a.r.smo, 1.7000508f);
  EXPECT_EQ(a.r.am, 17.5f);
}

// Both samples of every site alike: the sampling start scale is zero and so
// is its fall-back, so that level makes one pass and msb is 0.
TEST(Rivada, SamplingFallBackToZero) {
  const Analysis& a = analyse({{10, 12, 10, 12}, {20, 22, 20, 22}, {30, 32, 30, 32}});
  EXPECT_EQ(a.w.level[0].passes, 2);
  EXPECT_EQ(a.w.level[1].passes, 1);
  EXPECT_EQ(a.w.level[2].passes, 2);
  EXPECT_EQ(a.r.msb, 0.0f);
  EXPECT_EQ(a.r.sb, 0.0f);
  // mse, se, msl, sl: tests/robust/float32_reference.py, bit for bit.
  EXPECT_EQ(bits_of(a.r.mse), 0x40246b32u);  // 2.5690427 = 2 / 0.7785
  EXPECT_EQ(bits_of(a.r.se), 0x3fcd2951u);   // 1.6028233
  EXPECT_EQ(a.r.am, 21.0f);
  EXPECT_EQ(bits_of(a.r.msl), 0x440073c0u);  // 513.80859
  EXPECT_EQ(bits_of(a.r.sl), 0x413556bau);   // 11.333673
}

TEST(Rivada, IdenticalAnalysesGiveZeroAnalyticalScale) {
  const Analysis& a = analyse({{1, 1, 3, 3}, {5, 5, 6, 6}, {9, 9, 7, 7}});
  EXPECT_EQ(a.w.level[0].passes, 1);
  EXPECT_EQ(a.r.mse, 0.0f);
  EXPECT_EQ(a.r.se, 0.0f);
}

// A scale that is not a number ends its level before the pass.
TEST(Rivada, ScaleNotANumberMakesNoPass) {
  // One site: the geochemical fall-back is the root of NaN / 4.
  const Analysis& one = analyse({{10, 12, 14, 15}});
  EXPECT_EQ(one.w.level[2].passes, 0);
  EXPECT_EQ(one.r.am, one.r.labs[1]);
  EXPECT_TRUE(std::isnan(one.r.msl));
  EXPECT_EQ(one.r.sl, 0.0f);
  // No site at all: every median is of an empty list.
  const Analysis& none = analyse({});
  EXPECT_EQ(none.w.level[0].passes, 0);
  EXPECT_EQ(none.w.level[1].passes, 0);
  EXPECT_EQ(none.w.level[2].passes, 0);
  EXPECT_TRUE(std::isnan(none.r.am));
  EXPECT_TRUE(std::isnan(none.r.mse));
  EXPECT_TRUE(std::isnan(none.r.se));
  EXPECT_TRUE(std::isnan(none.r.sm));
  EXPECT_TRUE(std::isnan(none.r.smo));
  EXPECT_EQ(none.r.sb, 0.0f);
  EXPECT_EQ(none.r.sl, 0.0f);
  // A NaN value makes the analytical start scale NaN: of the twelve
  // absolute residuals two are NaN, and the insertion leaves them in slots
  // 7 and 8, so the median is half the sum of 0.5 and a NaN. Every scale
  // after it is NaN, so no level makes a pass (float32_reference.py).
  const Analysis& nan = analyse({{1, 2, 3, 4}, {11, std::nanf(""), 13, 14}, {21, 22, 23, 24}});
  EXPECT_EQ(nan.w.level[0].passes, 0);
  EXPECT_EQ(nan.w.level[1].passes, 0);
  EXPECT_EQ(nan.w.level[2].passes, 0);
}

// Tables whose passes fall into cycles that the exact test can never leave:
// the scale steps back and forth between neighbouring floats. Each level
// must end at the cycle, long before the bound on the passes. (Measured
// tables, four or ten sites of one variable.) The passes of every level are
// those of tests/robust/float32_reference.py.
TEST(Rivada, CyclesEndTheirLevel) {
  struct Case {
    const char* what;
    int level;
    int passes[3];
    std::vector<std::array<float, 4>> sites;
  };
  const std::vector<Case> cases = {
      {"analytical level, cycle of two states", 0, {35, 29, 51},
       {{2.93571f, 4.22161f, 2.45117f, 4.97317f}, {9.89832f, 8.26591f, 12.7442f, 9.68177f},
        {2.72463f, 2.29477f, 1.90149f, 3.06075f}, {1.441f, 0.174193f, 2.22653f, 2.57243f},
        {1.48755f, 1.45426f, 1.60924f, 1.79658f}, {3.22257f, 3.66809f, 3.44637f, 4.11348f},
        {1.07015f, 1.34852f, 0.844802f, 1.17021f}, {2.38257f, 2.30218f, 1.74659f, 2.49454f},
        {12.1811f, 9.05022f, 11.1527f, 10.8263f}, {0.923026f, 0.756445f, 0.571656f, 0.887795f}}},
      {"sampling level, cycle of two states", 1, {47, 6, 4},
       {{13.9f, 12.1f, 32.3f, 36.3f}, {195, 21, 14.8f, 18.4f}, {8.04f, 10.3f, 10, 133},
        {13.3f, 14.1f, 13, 14.9f}}},
      {"geochemical level, cycle of two states", 2, {22, 3, 15},
       {{0.3569f, 0.5738f, 0.8661f, 1.037f}, {0.6851f, 0.6045f, 1.432f, 1.058f},
        {0.08454f, 0.1553f, 0.07622f, 0.1045f}, {0.5751f, 0.6085f, 0.771f, 0.769f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysis& a = analyse(c.sites);
    for (int level = 0; level < 3; ++level) EXPECT_EQ(a.w.level[level].passes, c.passes[level]);
    EXPECT_GT(a.w.level[c.level].passes, 2);
  }
}

// How each level ended, as the result record keeps it for the summaries.
TEST(RobustLevels, RecordHowEachLevelEnded) {
  struct Case {
    const char* what;
    std::vector<std::array<float, 4>> sites;
    RobustLevel level[3];  // analytical, sampling, geochemical
  };
  // Tables found by a search over generated tables of four to eight sites
  // (two decimals) for the first whose level ends by the tolerance, and by a
  // cycle.
  const std::vector<Case> cases = {
      {"the geochemical scale changes by less than the tolerance",
       {{6.47f, 5.51f, 8.01f, 7.57f}, {9.44f, 10.23f, 10.67f, 10.08f}, {11.94f, 11.86f, 11.62f, 12.23f},
        {12.57f, 13.05f, 12.97f, 13.14f}, {9.21f, 9.47f, 11.62f, 11.45f}, {3.15f, 2.59f, 4.08f, 4.71f},
        {7.35f, 8.07f, 7.65f, 8.07f}},
       {{12, LevelEnd::exact, 0}, {23, LevelEnd::exact, 0}, {23, LevelEnd::tolerance, 0}}},
      {"the sampling level returns to the state two passes before",
       {{12.25f, 12.11f, 14.6f, 14.54f}, {3.6f, 2.85f, 0.88f, 0.48f}, {11.56f, 11.34f, 12.61f, 12.13f},
        {10.29f, 10.04f, 10.26f, 10.62f}},
       {{17, LevelEnd::exact, 0}, {3, LevelEnd::cycle, 2}, {33, LevelEnd::exact, 0}}},
      {"one site: the geochemical start scale is not a number",
       {{1, 2, 3, 4}},
       {{2, LevelEnd::exact, 0}, {2, LevelEnd::exact, 0}, {0, LevelEnd::not_a_number, 0}}},
      {"no site: every start scale is not a number",
       {},
       {{0, LevelEnd::not_a_number, 0}, {0, LevelEnd::not_a_number, 0}, {0, LevelEnd::not_a_number, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysis& a = analyse(c.sites);
    RobustResult result;
    robust_figures(a.r, a.w, 2.0f, result);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(result.level[k].passes, c.level[k].passes);
      EXPECT_EQ(result.level[k].end, c.level[k].end);
      EXPECT_EQ(result.level[k].cycle_length, c.level[k].cycle_length);
    }
  }
}

}  // namespace
}  // namespace velmaro
