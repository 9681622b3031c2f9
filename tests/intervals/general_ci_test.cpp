#include "intervals/general_ci.h"

#include <gtest/gtest.h>

#include <cmath>

#include "classical/general.h"
#include "intervals/classical_ci.h"
#include "../robust/general_tables.h"

namespace velmaro {
namespace {

constexpr double nan = __builtin_nan("");

// A row of general_reference.py: the inputs, then the SD intervals
// (analytical, measurement, sampling), the relative interval, nu, k_t and U'
// with k_t.
struct Row {
  double ms_s, df_s, ms_a, df_a, k1, mean, vm, k, P;
  double a_lo, a_hi, m_lo, m_hi, s_lo, s_hi, u_lo, u_hi, nu, kt, ukt;
};

// Computed by tests/intervals/general_reference.py (SciPy's quantiles);
// checked again by the test general_intervals_reference where SciPy is
// installed.
const Row rows[] = {
    // BEGIN general_reference.py
    // nitrate, S2A2 left out (three-value design)
    {324767.9583333333, 8, 24961.125, 8, 1.3333333333333333, 4388.416666666667, 249816.25, 2.0, 95.0, 106.71606588194565, 302.67436912560066, 342.5295017288244, 948.9050904333039, 295.87926297523217, 935.1006475449011, 15.61061894284534, 43.245897666962826, 8.409642256425736, 2.286597502410886, 26.04307198908873},
    // nitrate, S2A2 left out at sites 2, 4, 6, 8 (mix)
    {545110.3958333334, 8, 22786.708333333332, 12, 1.6666666666666667, 4317.464285714285, 336180.92083333334, 2.0, 95.0, 108.2460435503675, 249.1828753533963, 397.8454397039862, 1099.8397730190336, 367.56759503849383, 1089.0829698781126, 18.42958798850452, 50.94841324609012, 8.447727260583703, 2.2849027261929984, 30.684955182600966},
    // the header's example, three-value design
    {13.0, 30, 4.0, 30, 1.3333333333333333, 100.0, 10.75, 2.0, 95.0, 1.598223894150452, 2.6733467144199388, 2.6847100751423447, 4.296570789315515, 1.598314265807053, 3.804151877433698, 5.369420150284689, 8.59314157863103, 36.08978529603123, 2.0279188216365944, 6.648976502578461},
    // MS_S < MS_A: sampling estimate below zero
    {1.5, 10, 2.5, 10, 1.3333333333333333, 5.0, 2.5, 2.0, 95.0, 1.1047686497684401, 2.77479357603265, 1.0446741836668858, 2.103947679018239, 0.0, 1.3095478030043732, 41.78696734667543, 84.15790716072956, 18.49056603773585, 2.0969338295194238, 66.31087003940603},
    // negative mean, P = 50
    {7.0, 3, 3.0, 2, 1.6, -12.0, 5.5, 1.0, 50.0, 1.471068510074716, 3.229269033441875, 2.068525013763195, 3.539109347693358, 0.0, 2.9502587072121016, -29.492577897444647, -17.237708448026627, 4.313405124396584, 0.7355633173475424, -14.375407400145482},
    // nitrate, duplicate samples alone
    {234332.0, 8, nan, 0, 1.0, 4350.125, 234332.0, 2.0, 95.0, nan, nan, 326.97423210022293, 927.3835069102375, nan, nan, 15.032866048687012, 42.6370969528571, 8.0, 2.3060041352041654, 25.6610335718645},
    // duplicate samples alone, P = 99
    {9.0, 30, nan, 0, 1.0, 50.0, 9.0, 2.0, 99.0, nan, nan, 2.24289088851612, 4.425388537085371, nan, nan, 8.97156355406448, 17.701554148341483, 30.0, 2.7499956535672254, 16.499973921403353},
    // END general_reference.py
};

void expect_same(double got, double want, double tolerance) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    EXPECT_NEAR(got, want, tolerance * std::fabs(want) + 1e-300) << "want " << want;
  }
}

TEST(GeneralIntervals, AgreeWithSciPy) {
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "MS_S " << r.ms_s << " df_A " << r.df_a << " P " << r.P);
    GeneralFigures f;
    f.ms_s = r.ms_s;
    f.df_s = r.df_s;
    f.ms_a = r.ms_a;
    f.df_a = r.df_a;
    f.k1 = r.k1;
    f.mean = r.mean;
    f.vm = r.vm;
    const ClassicalIntervals ci = general_intervals(f, r.k, r.P);
    EXPECT_TRUE(ci.computed);
    EXPECT_FALSE(ci.approximate);
    // Boost's and SciPy's quantiles agree to about 1e-15; the t quantile at
    // a fractional nu a little less closely.
    const double tol = 1e-12;
    expect_same(ci.sd_analytical.lo, r.a_lo, tol);
    expect_same(ci.sd_analytical.hi, r.a_hi, tol);
    expect_same(ci.sd_measurement.lo, r.m_lo, tol);
    expect_same(ci.sd_measurement.hi, r.m_hi, tol);
    expect_same(ci.sd_sampling.lo, r.s_lo, tol);
    expect_same(ci.sd_sampling.hi, r.s_hi, tol);
    expect_same(ci.urel_measurement.lo, r.u_lo, tol);
    expect_same(ci.urel_measurement.hi, r.u_hi, tol);
    expect_same(ci.dof_measurement, r.nu, tol);
    expect_same(ci.k_t, r.kt, 1e-10);
    expect_same(ci.urel_measurement_kt, r.ukt, 1e-10);
  }
}

// Every site 2 x 2: k1 = 2 makes every coefficient 1/2, and the figures are
// those of the balanced intervals, bit for bit, from the same mean squares.
TEST(GeneralIntervals, BalancedTablesGiveTheBalancedIntervals) {
  const double levels[] = {95.0, 90.0, 99.0};
  for (std::uint64_t seed = 1; seed <= 12; ++seed)
    for (const double P : levels) {
      const int n = 3 + static_cast<int>(seed) * 5;
      SCOPED_TRACE(testing::Message() << "n " << n << " P " << P);
      GeneralFigures f = classical_general(general_table(n, seed, Pattern::balanced, 100.0, 5.0, 3.0, 2.0), nan);
      ASSERT_EQ(f.k1, 2.0);
      // The mean squares as the single-precision record holds them.
      ClassicalResult c{};
      c.msb = single(f.ms_s);
      c.mse = single(f.ms_a);
      c.ybar = single(f.mean);
      c.sd[measurement] = single(std::sqrt(f.vm));
      f.ms_s = static_cast<double>(c.msb);
      f.ms_a = static_cast<double>(c.mse);
      f.mean = static_cast<double>(c.ybar);
      f.vm = static_cast<double>(c.sd[measurement]) * static_cast<double>(c.sd[measurement]);
      const ClassicalIntervals g = general_intervals(f, 2.0, P);
      const ClassicalIntervals b = classical_intervals(c, n, 2.0, P);
      EXPECT_EQ(g.sd_analytical.lo, b.sd_analytical.lo);
      EXPECT_EQ(g.sd_analytical.hi, b.sd_analytical.hi);
      EXPECT_EQ(g.sd_measurement.lo, b.sd_measurement.lo);
      EXPECT_EQ(g.sd_measurement.hi, b.sd_measurement.hi);
      EXPECT_EQ(g.sd_sampling.lo, b.sd_sampling.lo);
      EXPECT_EQ(g.sd_sampling.hi, b.sd_sampling.hi);
      EXPECT_EQ(g.urel_measurement.lo, b.urel_measurement.lo);
      EXPECT_EQ(g.urel_measurement.hi, b.urel_measurement.hi);
      EXPECT_EQ(g.dof_measurement, b.dof_measurement);
      EXPECT_EQ(g.k_t, b.k_t);
      EXPECT_NEAR(g.urel_measurement_kt, b.urel_measurement_kt, 1e-14 * b.urel_measurement_kt);
      EXPECT_FALSE(g.approximate);
    }
}

// The intervals are approximate where the sites differ in their numbers of
// values; exact in the pure designs.
TEST(GeneralIntervals, MixedSitesMakeThemApproximate) {
  const struct {
    Pattern pattern;
    bool approximate;
  } cases[] = {
      {Pattern::balanced, false},      {Pattern::three_value, false}, {Pattern::half_and_half, true},
      {Pattern::duplicates, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(pattern_name(c.pattern));
    const GeneralFigures f = classical_general(general_table(10, 3, c.pattern, 100.0, 5.0, 3.0, 2.0), nan);
    EXPECT_EQ(f.mixed_sites, c.approximate);
    const ClassicalIntervals ci = general_intervals(f, 2.0, 95.0);
    EXPECT_EQ(ci.approximate, c.approximate);
    EXPECT_LE(ci.sd_measurement.lo, std::sqrt(f.vm));
    EXPECT_GE(ci.sd_measurement.hi, std::sqrt(f.vm));
  }
}

// Undefined inputs leave the figures not numbers: a level outside (0, 100),
// no sites, a mean square not a number (a robust figure set).
TEST(GeneralIntervals, UndefinedFiguresAreNotNumbers) {
  const GeneralFigures f = classical_general(general_table(10, 3, Pattern::three_value, 100.0, 5.0, 3.0, 2.0), nan);
  const double levels[] = {0.0, 100.0, -5.0, nan};
  for (const double P : levels) {
    SCOPED_TRACE(P);
    const ClassicalIntervals ci = general_intervals(f, 2.0, P);
    EXPECT_TRUE(ci.computed);
    EXPECT_TRUE(std::isnan(ci.sd_measurement.lo));
    EXPECT_TRUE(std::isnan(ci.k_t));
  }
  const ClassicalIntervals none = general_intervals(GeneralFigures{}, 2.0, 95.0);
  EXPECT_TRUE(std::isnan(none.sd_analytical.lo));
  EXPECT_TRUE(std::isnan(none.sd_measurement.hi));
  EXPECT_TRUE(std::isnan(none.dof_measurement));
  GeneralFigures robust = f;
  robust.ms_s = nan;
  robust.ms_a = nan;
  const ClassicalIntervals r = general_intervals(robust, 2.0, 95.0);
  EXPECT_TRUE(std::isnan(r.sd_analytical.lo));
  EXPECT_TRUE(std::isnan(r.sd_sampling.lo));
  EXPECT_TRUE(std::isnan(r.k_t));
}

}  // namespace
}  // namespace velmaro
