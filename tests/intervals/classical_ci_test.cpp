#include "intervals/classical_ci.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "classical/anova.h"
#include "platform/fmath.h"
#include "platform/fpenv.h"

namespace velmaro {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

ClassicalResult record(float msb, float mse, float ybar, float sd_measurement) {
  ClassicalResult c{};
  c.msb = msb;
  c.mse = mse;
  c.ybar = ybar;
  c.sd[measurement] = sd_measurement;
  return c;
}

// Inputs as the record holds them, then every figure of the intervals.
struct Row {
  float msb, mse, ybar, sd3;
  int n;
  double k, P;
  double a_lo, a_hi, m_lo, m_hi, s_lo, s_hi;  // SD intervals: analytical, measurement, sampling
  double u_lo, u_hi;                          // U' of the measurement interval, percent
  double nu, k_t, urel_kt;
};

// Expected values from tests/intervals/reference.py, an independent
// computation of the same formulas with scipy.stats quantiles (chi2.ppf and
// isf, f.ppf and isf, t.isf polished by Newton steps on t.sf; SciPy 1.10.1,
// Debian 12's python3-scipy).
// Regenerate with `python3 tests/intervals/reference.py` and paste the rows
// between the two marker lines; the test `intervals_reference` runs
// `reference.py --check` on this file where SciPy is installed.
// Boost.Math and SciPy agree to about 1e-15 relative here; 1e-12 is asked.
constexpr Row rows[] = {
// BEGIN reference.py
    // nitrate example
    {558938.875, 21957.5, 4345.5625, 538.9324951171875, 8, 2.0, 95.0, 110.36046587469993, 225.52039504396194, 372.02940326427625, 1018.2442057213098, 340.85016559734623, 1007.1019734147213, 17.122266830325245, 46.86363184150773, 8.63423177964865, 2.2768498012272875, 28.2372729510275},
    // nitrate example, P = 90
    {558938.875, 21957.5, 4345.5625, 538.9324951171875, 8, 2.0, 90.0, 115.58586088870872, 210.06321929425542, 393.80800369500616, 910.6374704878407, 364.70490307433073, 898.2287331222493, 18.124604292079848, 41.911143631593866, 8.63423177964865, 1.8419937625566545, 22.844230049503466},
    // nitrate example, k = 3, P = 99
    {558938.875, 21957.5, 4345.5625, 538.9324951171875, 8, 3.0, 99.0, 101.25400555365792, 261.3826310290656, 335.7322126346999, 1293.897356938444, 299.92628748863945, 1285.0398174732904, 23.177589504329987, 89.32542267693383, 8.63423177964865, 3.284990731643449, 40.74014011860235},
    // the header's example
    {13.0, 4.0, 100.0, 2.915475845336914, 30, 2.0, 95.0, 1.6974194778538654, 2.434871195984806, 2.4667973435054256, 3.701844191394187, 1.3993518271608718, 3.1023619549013817, 4.933594687010851, 7.403688382788374, 48.983050847457626, 2.009592825890586, 5.858919342846354},
    // negative mean: U' limits turned round
    {13.0, 4.0, -100.0, 2.915475845336914, 30, 2.0, 95.0, 1.6974194778538654, 2.434871195984806, 2.4667973435054256, 3.701844191394187, 1.3993518271608718, 3.1023619549013817, -7.403688382788374, -4.933594687010851, 48.983050847457626, 2.009592825890586, -5.858919342846354},
    // msb < mse: sampling estimate below zero
    {1.5, 2.5, 5.0, 1.5811388492584229, 10, 2.0, 95.0, 1.2096647096706625, 2.283274343955838, 1.1640429325442934, 2.0167511779605554, 0.0, 1.0500844151102964, 46.561717301771736, 80.67004711842222, 29.767441860465116, 2.0429417276751174, 64.60349064796499},
    // one site
    {3.0, 1.0, 10.0, 1.4142135381698608, 1, 2.0, 95.0, 0.5206582666988174, 6.28473469648538, 0.862850065223329, 39.08975328248498, 0.0, 39.0725087086619, 17.257001304466577, 781.7950656496995, 1.6842105263157894, 5.1762316285465175, 73.20296845793511},
    // two sites, P = 99
    {50.0, 1.0, 20.0, 5.049752235412598, 2, 2.0, 99.0, 0.5188201157403087, 4.395985632942058, 2.283678520455992, 70.62576028272542, 1.9808057576938842, 70.61766713091703, 22.836785204559924, 706.2576028272542, 2.080383923215357, 9.303428063078705, 234.9000332926599},
    // P = 50
    {7.0, 3.0, 12.0, 2.2360680103302, 3, 1.0, 50.0, 1.5151511170219665, 2.282640094640274, 1.99805921949372, 3.2057144968380555, 0.8471552028590089, 2.6591431728229846, 16.650493495781, 26.71428747365046, 5.607476635514019, 0.720733927565586, 13.430083994908754},
    // 2000 sites
    {9.0, 4.0, 50.0, 2.5495097637176514, 2000, 2.0, 95.0, 1.9571216517518346, 2.044813031339803, 2.494079549558153, 2.6088676325398277, 1.4894456115873413, 1.6746113074035913, 9.976318198232612, 10.435470530159312, 3797.752808988764, 1.9605888315822881, 9.997080737509652},
    // mse = 0: analytical [0, 0], nu = n
    {2.0, 0.0, 1.0, 1.0, 5, 2.0, 95.0, 0.0, 0.0, 0.6242080022589825, 2.4526139885482965, 0.6242080022589825, 2.4526139885482965, 124.84160045179651, 490.5227977096593, 5.0, 2.5705818356363137, 257.05818356363136},
    // P = 99.9
    {0.25, 0.0625, 3.5, 0.3952847123146057, 20, 2.5, 99.9, 0.1812562866815799, 0.38454466658299824, 0.2870204971527347, 0.7050267408749843, 0.09897855333719094, 0.6565948026015117, 20.501464082338195, 50.35905291964174, 30.3030303030303, 3.6420750320431745, 41.13304517912557},
// END reference.py
};

void expect_close(double actual, double expected, const char* what) {
  SCOPED_TRACE(what);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected)) << actual;
  }
}

TEST(ClassicalIntervals, AgreeWithSciPy) {
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "msb " << r.msb << " mse " << r.mse << " n " << r.n << " P " << r.P);
    const ClassicalIntervals ci = classical_intervals(record(r.msb, r.mse, r.ybar, r.sd3), r.n, r.k, r.P);
    EXPECT_TRUE(ci.computed);
    expect_close(ci.sd_analytical.lo, r.a_lo, "analytical lo");
    expect_close(ci.sd_analytical.hi, r.a_hi, "analytical hi");
    expect_close(ci.sd_measurement.lo, r.m_lo, "measurement lo");
    expect_close(ci.sd_measurement.hi, r.m_hi, "measurement hi");
    expect_close(ci.sd_sampling.lo, r.s_lo, "sampling lo");
    expect_close(ci.sd_sampling.hi, r.s_hi, "sampling hi");
    expect_close(ci.urel_measurement.lo, r.u_lo, "U' lo");
    expect_close(ci.urel_measurement.hi, r.u_hi, "U' hi");
    expect_close(ci.dof_measurement, r.nu, "nu");
    expect_close(ci.k_t, r.k_t, "k_t");
    expect_close(ci.urel_measurement_kt, r.urel_kt, "U' with k_t");
  }
}

// The nitrate rows above hold the classical mean squares of the bundled
// example examples/nitrate-lettuce.csv: its 8 sites, copied here, through
// the program's own anova. (The program's report on the example shows the
// same: sums of squares 4471511 and 351320 over 8 and 16 degrees of freedom,
// mean 4345.5625, measurement SD 538.932495.)
TEST(ClassicalIntervals, NitrateMeanSquaresComeFromTheExample) {
  static Design d;
  static Anova r;
  const float sites[8][4] = {{3898, 4139, 4466, 4693}, {3910, 3993, 4201, 4126}, {5708, 5903, 4061, 3782},
                             {5028, 4754, 5450, 5416}, {4640, 4401, 4248, 4191}, {5182, 5023, 4662, 4839},
                             {3028, 3224, 3023, 2901}, {3966, 4283, 4131, 3788}};
  d.set_shape(8, 2, 2);
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        d.x(i, j, k) = sites[i - 1][2 * (j - 1) + (k - 1)];
        d.ln(i, j, k) = log_f(d.x(i, j, k));
      }
  anova(d, r);
  EXPECT_EQ(r.msb, rows[0].msb);
  EXPECT_EQ(r.mse, rows[0].mse);
  EXPECT_EQ(r.ybar, rows[0].ybar);
  EXPECT_EQ(r.smo, rows[0].sd3);
  EXPECT_EQ(rows[0].n, 8);
}

// Each interval holds its estimate: the analytical SD sqrt(mse), the
// measurement SD sqrt((msb + mse) / 2), the sampling SD sqrt(pos(msb - mse) / 2).
TEST(ClassicalIntervals, IntervalsHoldTheirEstimates) {
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "msb " << r.msb << " mse " << r.mse << " n " << r.n);
    const ClassicalIntervals ci = classical_intervals(record(r.msb, r.mse, r.ybar, r.sd3), r.n, r.k, r.P);
    const double msb = static_cast<double>(r.msb), mse = static_cast<double>(r.mse);
    const double sa = std::sqrt(mse), sm = std::sqrt((msb + mse) / 2.0);
    const double ss = std::sqrt(msb > mse ? (msb - mse) / 2.0 : 0.0);
    EXPECT_LE(ci.sd_analytical.lo, sa);
    EXPECT_GE(ci.sd_analytical.hi, sa);
    EXPECT_LE(ci.sd_measurement.lo, sm);
    EXPECT_GE(ci.sd_measurement.hi, sm);
    EXPECT_LE(ci.sd_sampling.lo, ss);
    EXPECT_GE(ci.sd_sampling.hi, ss);
    EXPECT_LE(ci.urel_measurement.lo, ci.urel_measurement.hi);
  }
}

// Inputs for which a figure is undefined: that figure is not a number, the
// others are computed, nothing throws. `a`, `m`, `s` say whether the
// analytical, measurement and sampling intervals are numbers, `u` the U'
// interval, `t` k_t.
struct Degenerate {
  const char* why;
  float msb, mse, ybar;
  int n;
  double k, P;
  bool a, m, s, u, t;
};

constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

constexpr Degenerate degenerate[] = {
    {"no site",                 13.0f, 4.0f,  100.0f, 0,  2.0, 95.0,   false, false, false, false, false},
    {"negative count of sites", 13.0f, 4.0f,  100.0f, -3, 2.0, 95.0,   false, false, false, false, false},
    {"P = 0",                   13.0f, 4.0f,  100.0f, 30, 2.0, 0.0,    false, false, false, false, false},
    {"P = 100",                 13.0f, 4.0f,  100.0f, 30, 2.0, 100.0,  false, false, false, false, false},
    {"P above 100",             13.0f, 4.0f,  100.0f, 30, 2.0, 120.0,  false, false, false, false, false},
    {"P not a number",          13.0f, 4.0f,  100.0f, 30, 2.0, nan,    false, false, false, false, false},
    {"msb not a number",        fnan,  4.0f,  100.0f, 30, 2.0, 95.0,   true,  false, false, false, false},
    {"mse not a number",        13.0f, fnan,  100.0f, 30, 2.0, 95.0,   false, false, false, false, false},
    {"msb infinite",            finf,  4.0f,  100.0f, 30, 2.0, 95.0,   true,  false, false, false, false},
    {"mse infinite",            13.0f, finf,  100.0f, 30, 2.0, 95.0,   false, false, false, false, false},
    {"msb below zero",          -1.0f, 4.0f,  100.0f, 30, 2.0, 95.0,   true,  false, false, false, false},
    {"both mean squares zero",  0.0f,  0.0f,  100.0f, 30, 2.0, 95.0,   true,  true,  true,  true,  false},
    {"msb zero",                0.0f,  4.0f,  100.0f, 30, 2.0, 95.0,   true,  true,  true,  true,  true},
    {"mean zero",               13.0f, 4.0f,  0.0f,   30, 2.0, 95.0,   true,  true,  true,  false, true},
    {"mean not a number",       13.0f, 4.0f,  fnan,   30, 2.0, 95.0,   true,  true,  true,  false, true},
    {"mean infinite",           13.0f, 4.0f,  -finf,  30, 2.0, 95.0,   true,  true,  true,  false, true},
    {"k not a number",          13.0f, 4.0f,  100.0f, 30, nan, 95.0,   true,  true,  true,  false, true},
    {"k infinite",              13.0f, 4.0f,  100.0f, 30, inf, 95.0,   true,  true,  true,  false, true},
    {"smallest mean squares",   0x1p-149f, 0x1p-149f, 1.0f, 30, 2.0, 95.0, true, true, true, true, true},
    {"largest mean squares",    0x1.fffffep127f, 0x1.fffffep127f, 1.0f, 30, 2.0, 95.0, true, true, true, true, true},
};

bool is_number(const Interval& i) { return !std::isnan(i.lo) && !std::isnan(i.hi); }

TEST(ClassicalIntervals, UndefinedFiguresAreNotNumbers) {
  for (const Degenerate& g : degenerate) {
    SCOPED_TRACE(g.why);
    const ClassicalIntervals ci = classical_intervals(record(g.msb, g.mse, g.ybar, 2.0f), g.n, g.k, g.P);
    EXPECT_TRUE(ci.computed);
    EXPECT_EQ(is_number(ci.sd_analytical), g.a);
    EXPECT_EQ(is_number(ci.sd_measurement), g.m);
    EXPECT_EQ(is_number(ci.sd_sampling), g.s);
    EXPECT_EQ(is_number(ci.urel_measurement), g.u);
    EXPECT_EQ(!std::isnan(ci.k_t), g.t);
    EXPECT_EQ(!std::isnan(ci.dof_measurement), g.t);
    EXPECT_EQ(!std::isnan(ci.urel_measurement_kt), g.t && g.u);
  }
}

// Both mean squares zero: every SD interval is [0, 0]; with no degrees of
// freedom there is no k_t.
TEST(ClassicalIntervals, ZeroMeanSquaresGiveZeroIntervals) {
  const ClassicalIntervals ci = classical_intervals(record(0.0f, 0.0f, 10.0f, 0.0f), 30, 2.0, 95.0);
  for (const Interval& i : {ci.sd_analytical, ci.sd_measurement, ci.sd_sampling, ci.urel_measurement}) {
    EXPECT_EQ(i.lo, 0.0);
    EXPECT_EQ(i.hi, 0.0);
  }
  EXPECT_TRUE(std::isnan(ci.k_t));
}

// The default record: nothing computed, every figure not a number.
TEST(ClassicalIntervals, RecordStartsEmpty) {
  const ClassicalIntervals ci;
  EXPECT_FALSE(ci.computed);
  EXPECT_TRUE(std::isnan(ci.sd_analytical.lo));
  EXPECT_TRUE(std::isnan(ci.k_t));
}

// The intervals leave the caller's floating-point flags as they were: none
// raised stays none (even from not-a-number inputs, whose comparisons raise
// invalid), raised ones stay raised.
TEST(ClassicalIntervals, FlagsAreLeftAsFound) {
  fp_clear();
  for (const Degenerate& g : degenerate) {
    SCOPED_TRACE(g.why);
    classical_intervals(record(g.msb, g.mse, g.ybar, 2.0f), g.n, g.k, g.P);
    EXPECT_EQ(fp_flags(), 0u);
  }
  raise_overflow();
  const unsigned before = fp_flags();
  classical_intervals(record(fnan, 0.0f, 0.0f, fnan), 30, 2.0, 95.0);
  EXPECT_EQ(fp_flags(), before);
  fp_clear();
}

}  // namespace
}  // namespace velmaro
