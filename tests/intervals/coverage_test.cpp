// The coverage of the intervals, by simulation: normal tables with known
// geochemical, sampling and analytical SDs, the share of tables whose
// interval holds the true SD. Long (about a minute on two cores): runs only
// with the CMake option VELMARO_LONG_TESTS (CTest label long), as a disabled
// test here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "classical/anova.h"
#include "intervals/bootstrap.h"
#include "intervals/classical_ci.h"
#include "platform/worker.h"
#include "robust/rivada.h"
#include "tables.h"

namespace velmaro {
namespace {

constexpr int tables = 2000;
constexpr int replicates = 500;
constexpr double P = 95.0;

struct Model {
  int n;
  double sg, ss, sa;  // geochemical, sampling, analytical SD
  bool bootstrap;     // also the bootstrap of the robust measurement SD
};

// Percent of the tables whose interval holds the true value.
struct Coverage {
  int analytical = 0, measurement = 0, sampling = 0, robust = 0;
};

bool holds(const Interval& i, double x) { return i.lo <= x && x <= i.hi; }

double percent(int count) { return 100.0 * count / tables; }

Coverage simulate(const Model& m, std::uint64_t seed) {
  auto d = std::make_unique<Design>();
  auto r = std::make_unique<Anova>();
  const double s_measurement = std::sqrt(m.ss * m.ss + m.sa * m.sa);
  Coverage c;
  WorkerPool pool(2);
  for (int t = 0; t < tables; ++t) {
    normal_table(*d, m.n, mix64(seed + static_cast<std::uint64_t>(t)), 100.0, m.sg, m.ss, m.sa);
    anova(*d, *r);
    ClassicalResult cr{};
    cr.msb = r->msb;
    cr.mse = r->mse;
    cr.ybar = r->ybar;
    cr.sd[measurement] = r->smo;
    const ClassicalIntervals ci = classical_intervals(cr, m.n, 2.0, P);
    c.analytical += holds(ci.sd_analytical, m.sa);
    c.measurement += holds(ci.sd_measurement, s_measurement);
    c.sampling += holds(ci.sd_sampling, m.ss);
    if (m.bootstrap) {
      const BootstrapIntervals bi = bootstrap_robust(*d, replicates, static_cast<std::uint64_t>(t), 2.0f, P, pool);
      c.robust += holds(bi.sd_measurement, s_measurement);
    }
  }
  return c;
}

// Required: the analytical interval within 1.5 points of P, the
// measurement (MLS) and the sampling (Ting et al.) intervals within 3
// points, and the bootstrap interval of the robust measurement SD within 5
// points at n = 30 (at n = 8 it is only printed: the percentile interval of
// 8 sites falls short, about 89 %). With 2000 tables the standard error of a
// coverage near 95 % is about 0.5 points.
TEST(IntervalCoverage, DISABLED_NormalTables) {
  const Model models[] = {
      {8, 10.0, 3.0, 2.0, true},   {30, 10.0, 3.0, 2.0, true},
      {8, 10.0, 0.5, 2.0, false},  {30, 10.0, 0.5, 2.0, false},
      {8, 10.0, 6.0, 2.0, false},  {30, 10.0, 6.0, 2.0, false},
  };
  std::printf("%d tables a row, P = %.0f, bootstrap B = %d\n", tables, P, replicates);
  std::printf("   n    sg    ss    sa  analytical  measurement  sampling  robust (bootstrap)\n");
  std::uint64_t seed = 1;
  for (const Model& m : models) {
    SCOPED_TRACE(testing::Message() << "n " << m.n << " ss " << m.ss);
    const Coverage c = simulate(m, seed++ * 1000003);
    std::printf("%4d %5.1f %5.1f %5.1f  %10.2f  %11.2f  %8.2f", m.n, m.sg, m.ss, m.sa, percent(c.analytical),
                percent(c.measurement), percent(c.sampling));
    if (m.bootstrap)
      std::printf("  %6.2f\n", percent(c.robust));
    else
      std::printf("       -\n");
    std::fflush(stdout);
    EXPECT_NEAR(percent(c.analytical), P, 1.5);
    EXPECT_NEAR(percent(c.measurement), P, 3.0);
    EXPECT_NEAR(percent(c.sampling), P, 3.0);
    if (m.bootstrap && m.n == 30) {
      EXPECT_NEAR(percent(c.robust), P, 5.0);
    }
  }
}

}  // namespace
}  // namespace velmaro
