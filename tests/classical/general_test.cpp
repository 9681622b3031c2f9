#include "classical/general.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classical/anova.h"
#include "record/design.h"

namespace velmaro {
namespace {

constexpr double nan = __builtin_nan("");

// The 8 sites of examples/nitrate-lettuce.csv (sample 1 analyses 1 and 2,
// sample 2 analyses 1 and 2), copied from the file.
constexpr double nitrate[8][4] = {{3898, 4139, 4466, 4693}, {3910, 3993, 4201, 4126}, {5708, 5903, 4061, 3782},
                                  {5028, 4754, 5450, 5416}, {4640, 4401, 4248, 4191}, {5182, 5023, 4662, 4839},
                                  {3028, 3224, 3023, 2901}, {3966, 4283, 4131, 3788}};

// A site from its four values, keeping r1 analyses of sample 1 and r2 of
// sample 2 (the first ones).
GeneralSite site(int number, const double (&v)[4], int r1, int r2) {
  GeneralSite s;
  s.site = number;
  s.r[0] = r1;
  s.r[1] = r2;
  s.y[0][0] = v[0];
  s.y[0][1] = r1 == 2 ? v[1] : 0.0;
  s.y[1][0] = v[2];
  s.y[1][1] = r2 == 2 ? v[3] : 0.0;
  return s;
}

// The nitrate sites, with sample 2 of site i analysed r2[i] times and
// sample 1 r1 times.
GeneralTable nitrate_table(int r1, const int (&r2)[8]) {
  GeneralTable t;
  for (int i = 0; i < 8; ++i) t.push_back(site(i + 1, nitrate[i], r1, r2[i]));
  return t;
}

void expect_relative(double got, double want, double tolerance) {
  EXPECT_NEAR(got, want, tolerance * std::fabs(want)) << "want " << want;
}

// The figures of tests/classical/general_reference.py (the analysis-of-
// variance method with the expected mean squares from the quadratic forms,
// in exact fractions), and for the first table those of the worked check of
// the three-value design: s_anal 157.991, s_samp 474.189, s_geo 596.124,
// s_meas 499.816.
TEST(ClassicalGeneral, AgreesWithTheReferenceScript) {
  struct Case {
    const char* what;
    int r1;
    int r2[8];
    double mean, ms_t, ms_s, ms_a, k1, k2, k3, vg_star, vs_star, va;
  };
  const Case cases[] = {
      {"S2A2 left out", 2, {1, 1, 1, 1, 1, 1, 1, 1},
       4388.416666666667, 1465809.8809523811, 324767.95833333331, 24961.125,
       4.0 / 3.0, 5.0 / 3.0, 3.0, 355363.40476190473, 224855.125, 24961.125},
      {"S2A2 left out at sites 2, 4, 6, 8", 2, {2, 1, 2, 1, 2, 1, 2, 1},
       4317.4642857142853, 1570730.4710884353, 545110.39583333337, 22786.708333333332,
       5.0 / 3.0, 269.0 / 147.0, 171.0 / 49.0, 279229.41513157892, 313394.21250000002, 22786.708333333332},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GeneralFigures f = classical_general(nitrate_table(c.r1, c.r2), nan);
    expect_relative(f.mean, c.mean, 1e-14);
    expect_relative(f.ms_t, c.ms_t, 1e-13);
    expect_relative(f.ms_s, c.ms_s, 1e-13);
    expect_relative(f.ms_a, c.ms_a, 1e-13);
    expect_relative(f.k1, c.k1, 1e-14);
    expect_relative(f.k2, c.k2, 1e-14);
    expect_relative(f.k3, c.k3, 1e-14);
    expect_relative(f.vg_star, c.vg_star, 1e-12);
    expect_relative(f.vs_star, c.vs_star, 1e-12);
    expect_relative(f.va, c.va, 1e-13);
    EXPECT_EQ(f.vg, f.vg_star);
    EXPECT_EQ(f.vs, f.vs_star);
    EXPECT_EQ(f.vm, f.vs + f.va);
    EXPECT_TRUE(f.parts_told_apart);
    EXPECT_EQ(f.df_t, 7.0);
    EXPECT_EQ(f.df_s, 8.0);
  }
  const GeneralFigures f = classical_general(nitrate_table(2, {1, 1, 1, 1, 1, 1, 1, 1}), nan);
  EXPECT_EQ(f.df_a, 8.0);
  EXPECT_NEAR(std::sqrt(f.va), 157.991, 5e-4);
  EXPECT_NEAR(std::sqrt(f.vs), 474.189, 5e-4);
  EXPECT_NEAR(std::sqrt(f.vg), 596.124, 5e-4);
  EXPECT_NEAR(std::sqrt(f.vm), 499.816, 5e-4);
}

// A table of five sites that mixes every pattern of one and two analyses
// (general_reference.py, "five sites, mixed").
TEST(ClassicalGeneral, MixedPatternsAgreeWithTheReferenceScript) {
  GeneralTable t;
  const double v[5][4] = {{10.0, 11.5, 12.0, 0}, {20.0, 0, 17.0, 18.0}, {5.0, 5.5, 7.0, 6.0},
                          {14.0, 0, 13.0, 0},    {9.0, 9.75, 8.5, 0}};
  const int r[5][2] = {{2, 1}, {1, 2}, {2, 2}, {1, 1}, {2, 1}};
  for (int i = 0; i < 5; ++i) t.push_back(site(i + 1, v[i], r[i][0], r[i][1]));
  const GeneralFigures f = classical_general(t, nan);
  expect_relative(f.mean, 11.083333333333334, 1e-14);
  expect_relative(f.ms_t, 72.473958333333329, 1e-13);
  expect_relative(f.ms_s, 1.5562499999999999, 1e-13);
  expect_relative(f.ms_a, 0.50624999999999998, 1e-13);
  expect_relative(f.k1, 7.0 / 5.0, 1e-14);
  expect_relative(f.k2, 19.0 / 12.0, 1e-14);
  expect_relative(f.k3, 89.0 / 30.0, 1e-14);
  expect_relative(f.vg_star, 23.858497191011235, 1e-12);
  expect_relative(f.vs_star, 0.75, 1e-12);
  EXPECT_EQ(f.df_a, 5.0);  // the samples analysed twice
}

// Every site 2 x 2: the coefficients of the balanced design, and the
// components of the single-precision analysis up to its rounding.
TEST(ClassicalGeneral, BalancedTableGivesTheBalancedAnalysis) {
  const GeneralTable t = nitrate_table(2, {2, 2, 2, 2, 2, 2, 2, 2});
  const GeneralFigures f = classical_general(t, nan);
  EXPECT_EQ(f.k1, 2.0);
  EXPECT_EQ(f.k2, 2.0);
  EXPECT_EQ(f.k3, 4.0);
  EXPECT_EQ(f.df_a, 16.0);
  static Design d;
  static Anova r;
  d.set_shape(8, 2, 2);
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) d.x(i, j, k) = static_cast<float>(nitrate[i - 1][2 * (j - 1) + (k - 1)]);
  anova(d, r);
  expect_relative(f.mean, static_cast<double>(r.ybar), 1e-6);
  expect_relative(f.ms_t, static_cast<double>(r.msl), 1e-6);
  expect_relative(f.ms_s, static_cast<double>(r.msb), 1e-6);
  expect_relative(f.ms_a, static_cast<double>(r.mse), 1e-6);
  expect_relative(std::sqrt(f.vg), static_cast<double>(r.sl), 1e-6);
  expect_relative(std::sqrt(f.vs), static_cast<double>(r.sb), 1e-6);
  expect_relative(std::sqrt(f.va), static_cast<double>(r.se), 1e-6);
  expect_relative(std::sqrt(f.vm), static_cast<double>(r.smo), 1e-6);
}

// Duplicate samples alone: the measurement variance only, unless the
// laboratory's analytical SD is given (general_reference.py, "nitrate, S1A1
// and S2A1 alone": vg* 364575.125, vm 234332).
TEST(ClassicalGeneral, DuplicateSamplesAloneGiveTheMeasurementOnly) {
  GeneralTable t;
  for (int i = 0; i < 8; ++i) t.push_back(site(i + 1, nitrate[i], 1, 1));
  const GeneralFigures f = classical_general(t, nan);
  EXPECT_FALSE(f.parts_told_apart);
  EXPECT_EQ(f.k1, 1.0);
  EXPECT_EQ(f.k2, 1.0);
  EXPECT_EQ(f.k3, 2.0);
  EXPECT_EQ(f.df_a, 0.0);
  EXPECT_TRUE(std::isnan(f.ms_a));
  EXPECT_TRUE(std::isnan(f.va));
  EXPECT_TRUE(std::isnan(f.vs));
  EXPECT_TRUE(std::isnan(f.vs_star));
  expect_relative(f.vm, 234332.0, 1e-14);
  expect_relative(f.vg_star, 364575.125, 1e-13);
  EXPECT_EQ(f.vg, f.vg_star);
  expect_relative(f.mean, 4350.125, 1e-15);

  struct Case {
    double sd;
    double vs_star, vs;
  };
  const Case cases[] = {
      {200.0, 234332.0 - 40000.0, 234332.0 - 40000.0},  // within the measurement variance
      {600.0, 234332.0 - 360000.0, 0.0},                // beyond it: no sampling variance
      {0.0, 234332.0, 234332.0},                        // a perfect laboratory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sd);
    const GeneralFigures g = classical_general(t, c.sd);
    EXPECT_TRUE(g.parts_told_apart);
    EXPECT_EQ(g.va, c.sd * c.sd);
    expect_relative(g.vs_star, c.vs_star, 1e-13);
    EXPECT_EQ(g.vs, c.vs);
    EXPECT_EQ(g.vm, f.vm);
    EXPECT_EQ(g.vg, f.vg);
  }
  // A table with duplicate analyses of its own ignores the laboratory's SD.
  const GeneralFigures own = classical_general(nitrate_table(2, {1, 1, 1, 1, 1, 1, 1, 1}), 1000.0);
  expect_relative(own.va, 24961.125, 1e-13);
}

// The edges: components set to zero below zero, one site (no between-site
// degrees of freedom), an empty table, values that are not finite.
TEST(ClassicalGeneral, Edges) {
  // Sample means alike at every site: MS_S is below MS_A, vs* < 0, vs = 0.
  GeneralTable alike;
  for (int i = 0; i < 4; ++i) {
    const double base = 10.0 * i;
    alike.push_back(site(i + 1, {base, base + 2.0, base + 1.0, 0.0}, 2, 1));
  }
  const GeneralFigures f = classical_general(alike, nan);
  EXPECT_EQ(f.ms_s, 0.0);
  EXPECT_LT(f.vs_star, 0.0);
  EXPECT_EQ(f.vs, 0.0);
  EXPECT_EQ(f.vm, f.va);
  EXPECT_GT(f.vg, 0.0);

  const GeneralFigures one = classical_general({site(1, nitrate[0], 2, 1)}, nan);
  EXPECT_EQ(one.df_t, 0.0);
  EXPECT_TRUE(std::isnan(one.ms_t));
  EXPECT_TRUE(std::isnan(one.k2));
  EXPECT_TRUE(std::isnan(one.vg));
  EXPECT_FALSE(std::isnan(one.vs));
  EXPECT_FALSE(std::isnan(one.va));

  const GeneralFigures none = classical_general({}, nan);
  EXPECT_TRUE(std::isnan(none.mean));
  EXPECT_TRUE(std::isnan(none.vm));
  EXPECT_TRUE(std::isnan(none.k1));

  GeneralTable bad = nitrate_table(2, {1, 1, 1, 1, 1, 1, 1, 1});
  bad[3].y[0][1] = std::nan("");
  const GeneralFigures b = classical_general(bad, nan);
  EXPECT_TRUE(std::isnan(b.va));
  EXPECT_TRUE(std::isnan(b.vm));
  EXPECT_TRUE(std::isnan(b.vg));
}

}  // namespace
}  // namespace velmaro
