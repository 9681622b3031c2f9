// The general estimators by simulation: normal tables of known geochemical,
// sampling and analytical SDs in the three-value design and in a
// half-and-half mix of four- and three-value sites. Medians of estimate /
// truth (classical and robust), the same with 2 % of the values made
// outliers, and the coverage of the classical intervals. Long: runs only
// with the CMake option VELMARO_LONG_TESTS (CTest label long), as disabled
// tests here. Each prints its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../robust/general_tables.h"
#include "classical/general.h"
#include "intervals/general_ci.h"
#include "robust/general.h"

namespace velmaro {
namespace {

constexpr int tables = 2000;
constexpr double P = 95.0;
constexpr double not_given = __builtin_nan("");

struct Model {
  int n;
  Pattern pattern;
  double sg, ss, sa;
};

const Model models[] = {
    {8, Pattern::three_value, 10.0, 3.0, 2.0},   {30, Pattern::three_value, 10.0, 3.0, 2.0},
    {8, Pattern::half_and_half, 10.0, 3.0, 2.0}, {30, Pattern::half_and_half, 10.0, 3.0, 2.0},
    {8, Pattern::three_value, 10.0, 1.0, 2.0},   {30, Pattern::three_value, 10.0, 1.0, 2.0},
    {8, Pattern::half_and_half, 10.0, 6.0, 2.0}, {30, Pattern::half_and_half, 10.0, 6.0, 2.0},
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The medians of estimate / truth of the geochemical, sampling, analytical
// and measurement SD over the tables of one model.
struct Ratios {
  double sd[4];
};

struct Medians {
  Ratios classical, robust;
};

Medians simulate(const Model& m, std::uint64_t seed, double outlier_share) {
  std::vector<double> c[4], r[4];
  const double truth[4] = {m.sg, m.ss, m.sa, std::sqrt(m.ss * m.ss + m.sa * m.sa)};
  for (int t = 0; t < tables; ++t) {
    const GeneralTable table =
        general_table(m.n, mix64(seed + static_cast<std::uint64_t>(t)), m.pattern, 100.0, m.sg, m.ss, m.sa, outlier_share);
    const GeneralFigures fc = classical_general(table, not_given);
    const GeneralFigures fr = robust_general(table, not_given);
    const double vc[4] = {fc.vg, fc.vs, fc.va, fc.vm};
    const double vr[4] = {fr.vg, fr.vs, fr.va, fr.vm};
    for (int k = 0; k < 4; ++k) {
      c[k].push_back(std::sqrt(vc[k]) / truth[k]);
      r[k].push_back(std::sqrt(vr[k]) / truth[k]);
    }
  }
  Medians out;
  for (int k = 0; k < 4; ++k) {
    out.classical.sd[k] = median(c[k]);
    out.robust.sd[k] = median(r[k]);
  }
  return out;
}

void print_row(const Model& m, const Medians& x) {
  std::printf("%4d  %-13s %5.1f %5.1f %5.1f   %6.3f %6.3f %6.3f %6.3f   %6.3f %6.3f %6.3f %6.3f\n", m.n,
              pattern_name(m.pattern), m.sg, m.ss, m.sa, x.classical.sd[0], x.classical.sd[1], x.classical.sd[2],
              x.classical.sd[3], x.robust.sd[0], x.robust.sd[1], x.robust.sd[2], x.robust.sd[3]);
  std::fflush(stdout);
}

void print_heading(const char* what) {
  std::printf("%s: medians of estimate / truth, %d tables a row\n", what, tables);
  std::printf("   n  design           sg    ss    sa   classical: geo   samp   anal   meas   "
              "robust: geo   samp   anal   meas\n");
}

// Consistency: at n = 30 every median within 5 % of the truth, classical
// and robust.
TEST(GeneralSimulation, DISABLED_NormalTablesAreEstimatedWithoutBias) {
  print_heading("normal tables");
  std::uint64_t seed = 1;
  for (const Model& m : models) {
    SCOPED_TRACE(testing::Message() << "n " << m.n << " " << pattern_name(m.pattern) << " ss " << m.ss);
    const Medians x = simulate(m, seed++ * 1000003, 0.0);
    print_row(m, x);
    if (m.n < 30) continue;
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(x.classical.sd[k], 1.0, 0.05);
      EXPECT_NEAR(x.robust.sd[k], 1.0, 0.05);
    }
  }
}

// Robustness: with 2 % of the values multiplied by 5 the robust measurement
// SD stays within 15 % of the truth at n = 30, the classical one is off by a
// factor of several.
TEST(GeneralSimulation, DISABLED_OutliersLeaveTheRobustMeasurementSD) {
  print_heading("2 % of the values x 5");
  std::uint64_t seed = 1;
  for (const Model& m : models) {
    SCOPED_TRACE(testing::Message() << "n " << m.n << " " << pattern_name(m.pattern) << " ss " << m.ss);
    const Medians x = simulate(m, seed++ * 7000003, 0.02);
    print_row(m, x);
    if (m.n < 30) continue;
    EXPECT_NEAR(x.robust.sd[3], 1.0, 0.15);
    EXPECT_GT(x.classical.sd[3], 3.0);
  }
}

// Coverage of the classical intervals (analytical, measurement, sampling SD)
// within 3 points of P. With 2000 tables the standard error of a coverage
// near 95 % is about 0.5 points.
TEST(GeneralSimulation, DISABLED_ClassicalIntervalsCoverTheTruth) {
  std::printf("coverage of the classical intervals, P = %.0f, %d tables a row\n", P, tables);
  std::printf("   n  design           sg    ss    sa  analytical  measurement  sampling  approximate\n");
  std::uint64_t seed = 1;
  for (const Model& m : models) {
    SCOPED_TRACE(testing::Message() << "n " << m.n << " " << pattern_name(m.pattern) << " ss " << m.ss);
    const double sm = std::sqrt(m.ss * m.ss + m.sa * m.sa);
    int analytical = 0, measurement = 0, sampling = 0;
    bool approximate = false;
    for (int t = 0; t < tables; ++t) {
      const GeneralTable table =
          general_table(m.n, mix64(seed * 9000011 + static_cast<std::uint64_t>(t)), m.pattern, 100.0, m.sg, m.ss, m.sa);
      const ClassicalIntervals ci = general_intervals(classical_general(table, not_given), 2.0, P);
      const auto holds = [](const Interval& i, double x) { return i.lo <= x && x <= i.hi; };
      analytical += holds(ci.sd_analytical, m.sa);
      measurement += holds(ci.sd_measurement, sm);
      sampling += holds(ci.sd_sampling, m.ss);
      approximate = ci.approximate;
    }
    ++seed;
    const double pa = 100.0 * analytical / tables, pm = 100.0 * measurement / tables,
                 ps = 100.0 * sampling / tables;
    std::printf("%4d  %-13s %5.1f %5.1f %5.1f  %10.2f  %11.2f  %8.2f  %s\n", m.n, pattern_name(m.pattern), m.sg,
                m.ss, m.sa, pa, pm, ps, approximate ? "yes" : "no");
    std::fflush(stdout);
    EXPECT_NEAR(pa, P, 3.0);
    EXPECT_NEAR(pm, P, 3.0);
    EXPECT_NEAR(ps, P, 3.0);
  }
}

}  // namespace
}  // namespace velmaro
