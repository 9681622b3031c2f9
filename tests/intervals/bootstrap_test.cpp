#include "intervals/bootstrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "classical/anova.h"
#include "platform/fpenv.h"
#include "platform/worker.h"
#include "robust/rivada.h"
#include "tables.h"

namespace velmaro {
namespace {

// bootstrap_robust on a pool of `workers`, the calling thread among them.
BootstrapIntervals bootstrap_on(int workers, const Design& d, int replicates, unsigned long long seed, float cf,
                                double P, const BootstrapProgress& progress = {}) {
  WorkerPool pool(workers);
  return bootstrap_robust(d, replicates, seed, cf, P, pool, progress);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The analyses' arrays are megabytes: on the heap.
struct Analysis {
  Design d;
  Anova r;
  RobustWork w;
};

std::unique_ptr<Analysis> nitrate() {
  auto a = std::make_unique<Analysis>();
  load_sites(a->d, nitrate_sites, 8);
  return a;
}

std::unique_ptr<Analysis> normal(int n, std::uint64_t seed) {
  auto a = std::make_unique<Analysis>();
  normal_table(a->d, n, seed, 100.0, 10.0, 3.0, 2.0);
  return a;
}

bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

void expect_same(const BootstrapIntervals& x, const BootstrapIntervals& y) {
  EXPECT_EQ(x.replicates, y.replicates);
  EXPECT_EQ(x.seed, y.seed);
  const Interval BootstrapIntervals::*figures[] = {
      &BootstrapIntervals::sd_measurement, &BootstrapIntervals::urel_measurement,
      &BootstrapIntervals::share_geochemical, &BootstrapIntervals::share_sampling,
      &BootstrapIntervals::share_analytical};
  for (const auto f : figures) {
    EXPECT_TRUE(same((x.*f).lo, (y.*f).lo)) << (x.*f).lo << " " << (y.*f).lo;
    EXPECT_TRUE(same((x.*f).hi, (y.*f).hi)) << (x.*f).hi << " " << (y.*f).hi;
  }
}

// splitmix64 from state 0 and from state 1234567: the outputs of a direct
// Python transcription of Vigna's splitmix64.c (the second row is also the
// test vector that implementations of it commonly quote).
TEST(SplitMix64, MatchesTheReferenceOutputs) {
  struct Row {
    std::uint64_t state;
    std::uint64_t out[3];
  };
  const Row rows[] = {
      {0, {0xe220a8397b1dcdafu, 0x6e789e6aa1b965f4u, 0x06c45d188009454fu}},
      {1234567, {6457827717110365317u, 3203168211198807973u, 9817491932198370423u}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    SplitMix64 g{r.state};
    for (const std::uint64_t x : r.out) EXPECT_EQ(g.next(), x);
  }
}

// Every replicate of a seed starts from its own state.
TEST(SplitMix64, ReplicateStreamsDiffer) {
  std::vector<std::uint64_t> starts;
  for (std::uint64_t seed : {0ull, 1ull, 2ull})
    for (std::uint64_t r = 0; r < 1000; ++r) starts.push_back(replicate_stream(seed, r).state);
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end());
}

// draw_below stays below n, and with n = 2^63 + 1 (where 2^64 mod n is
// 2^63 - 1, almost half of all outputs) it still lands on both halves.
TEST(DrawBelow, StaysInRange) {
  SplitMix64 g{42};
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(draw_below(g, 1), 0u);
  const std::uint64_t big = (std::uint64_t{1} << 63) + 1;
  int high = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t x = draw_below(g, big);
    EXPECT_LT(x, big);
    high += x >= big / 2;
  }
  EXPECT_GT(high, 400);
  EXPECT_LT(high, 600);
}

// Each of 7 values comes up about 1/7 of the time: 70000 draws, 10000
// expected each, 4 standard deviations (sd about 92) allowed.
TEST(DrawBelow, IsUniform) {
  SplitMix64 g{7};
  int counts[7] = {};
  for (int i = 0; i < 70000; ++i) ++counts[draw_below(g, 7)];
  for (const int c : counts) EXPECT_NEAR(c, 10000, 370);
}

// Type 7 percentiles. The last two rows: numpy.percentile (linear, its
// default) of the ten values, at 2.5/97.5 and 5/95.
TEST(PercentileInterval, Type7) {
  struct Row {
    std::vector<double> values;
    double P, lo, hi;
  };
  const std::vector<double> ten = {3.1, 0.5, 2.7, 9.0, 4.4, 4.4, -1.25, 6.0, 8.5, 7.75};
  const Row rows[] = {
      {{1, 2, 3, 4, 5}, 50.0, 2.0, 4.0},
      {{4, 1, 3, 2}, 90.0, 1.15, 3.85},
      {{5}, 95.0, 5.0, 5.0},
      {{2, nan, 1, nan, 3}, 50.0, 1.5, 2.5},  // NaN dropped: {1, 2, 3}
      {{1, 2, 3, 4, inf}, 50.0, 2.0, 4.0},    // h = 3 exactly: 4, not 4 + 0 * inf
      {{1, 2, 3, inf, inf}, 90.0, 1.2, inf},
      {ten, 95.0, -0.85625, 8.8875},
      {ten, 90.0, -0.4625, 8.774999999999999},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.P);
    const Interval i = percentile_interval(r.values, r.P);
    EXPECT_TRUE(i.lo == r.lo || std::fabs(i.lo - r.lo) < 1e-14) << i.lo;
    EXPECT_TRUE(i.hi == r.hi || std::fabs(i.hi - r.hi) < 1e-14) << i.hi;
  }
}

TEST(PercentileInterval, NothingToTakeGivesNotANumber) {
  const std::vector<std::vector<double>> lists = {{}, {nan, nan}};
  for (const auto& v : lists) {
    const Interval i = percentile_interval(v, 95.0);
    EXPECT_TRUE(std::isnan(i.lo));
    EXPECT_TRUE(std::isnan(i.hi));
  }
  for (const double P : {0.0, 100.0, -5.0, nan}) {
    const Interval i = percentile_interval({1, 2, 3}, P);
    EXPECT_TRUE(std::isnan(i.lo));
    EXPECT_TRUE(std::isnan(i.hi));
  }
}

// The figures of a replicate are those of the robust report: the program's
// report on examples/nitrate-lettuce.csv (coverage factor 2) prints the
// measurement SD 360.550568, the expanded relative uncertainty of the
// measurement 16.357718 and the shares 71.090805, 22.636883 and 6.272315,
// each the float rounded to six decimals.
TEST(RobustFigures, AreThoseOfTheReport) {
  auto a = nitrate();
  anova(a->d, a->r);
  rivada(a->d, a->r, a->w);
  const RobustFigures f = replicate_figures(a->r, a->w, 2.0f);
  EXPECT_NEAR(static_cast<double>(f.smo), 360.550568, 5e-7);
  EXPECT_NEAR(static_cast<double>(f.urel), 16.357718, 5e-7);
  EXPECT_NEAR(static_cast<double>(f.share_l), 71.090805, 5e-7);
  EXPECT_NEAR(static_cast<double>(f.share_b), 22.636883, 5e-7);
  EXPECT_NEAR(static_cast<double>(f.share_e), 6.272315, 5e-7);
}

TEST(BootstrapRobust, SameSeedSameResult) {
  auto a = normal(25, 11);
  const BootstrapIntervals x = bootstrap_on(2, a->d, 300, 99, 2.0f, 95.0);
  const BootstrapIntervals y = bootstrap_on(2, a->d, 300, 99, 2.0f, 95.0);
  expect_same(x, y);
  EXPECT_EQ(x.replicates, 300);
  EXPECT_EQ(x.seed, 99u);
  const BootstrapIntervals z = bootstrap_on(2, a->d, 300, 100, 2.0f, 95.0);
  EXPECT_NE(x.sd_measurement.lo, z.sd_measurement.lo);
}

TEST(BootstrapRobust, ThreadCountChangesNothing) {
  auto a = normal(40, 12);
  struct Case {
    int replicates;
    int workers;  // more than the replicates: one a replicate at most
  };
  for (const Case c : {Case{200, 2}, Case{200, 3}, Case{200, 8}, Case{5, 8}}) {
    SCOPED_TRACE(testing::Message() << c.replicates << " replicates, " << c.workers << " workers");
    expect_same(bootstrap_on(1, a->d, c.replicates, 5, 2.0f, 95.0),
                bootstrap_on(c.workers, a->d, c.replicates, 5, 2.0f, 95.0));
  }
}

// The serial reference: every replicate drawn, analysed and kept in turn on
// this thread, the percentiles by a literal sort and interpolation.
TEST(BootstrapRobust, MatchesSerialReference) {
  auto a = normal(30, 13);
  const int B = 150;
  const double P = 90.0;
  auto x = std::make_unique<Analysis>();
  std::vector<double> smo, urel, share_l;
  for (int b = 0; b < B; ++b) {
    SplitMix64 g = replicate_stream(77, static_cast<std::uint64_t>(b));
    x->d.set_shape(a->d.nlabs(), 2, 2);
    for (int i = 1; i <= a->d.nlabs(); ++i) {
      const int s = 1 + static_cast<int>(draw_below(g, static_cast<std::uint64_t>(a->d.nlabs())));
      for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 2; ++k) {
          x->d.x(i, j, k) = a->d.x(s, j, k);
          x->d.ln(i, j, k) = a->d.ln(s, j, k);
        }
    }
    anova(x->d, x->r);
    rivada(x->d, x->r, x->w);
    const RobustFigures f = replicate_figures(x->r, x->w, 2.5f);
    smo.push_back(static_cast<double>(f.smo));
    urel.push_back(static_cast<double>(f.urel));
    share_l.push_back(static_cast<double>(f.share_l));
  }
  const auto type7 = [](std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const double h = static_cast<double>(v.size() - 1) * p;
    const std::size_t j = static_cast<std::size_t>(h);
    return v[j] + (h - static_cast<double>(j)) * (v[j + 1] - v[j]);
  };
  const BootstrapIntervals bi = bootstrap_on(2, a->d, B, 77, 2.5f, P);
  EXPECT_EQ(bi.sd_measurement.lo, type7(smo, 0.05));
  EXPECT_EQ(bi.sd_measurement.hi, type7(smo, 0.95));
  EXPECT_EQ(bi.urel_measurement.lo, type7(urel, 0.05));
  EXPECT_EQ(bi.urel_measurement.hi, type7(urel, 0.95));
  EXPECT_EQ(bi.share_geochemical.lo, type7(share_l, 0.05));
  EXPECT_EQ(bi.share_geochemical.hi, type7(share_l, 0.95));
}

// On a well-behaved table (40 normal sites: SDs 10, 3 and 2 about 100) each
// interval holds the figure of the table itself.
TEST(BootstrapRobust, IntervalsHoldThePointEstimates) {
  for (const std::uint64_t seed : {21u, 22u, 23u}) {
    SCOPED_TRACE(seed);
    auto a = normal(40, seed);
    anova(a->d, a->r);
    rivada(a->d, a->r, a->w);
    const RobustFigures f = replicate_figures(a->r, a->w, 2.0f);
    const BootstrapIntervals bi = bootstrap_on(2, a->d, 400, seed, 2.0f, 95.0);
    const std::pair<Interval, float> pairs[] = {{bi.sd_measurement, f.smo},
                                                {bi.urel_measurement, f.urel},
                                                {bi.share_geochemical, f.share_l},
                                                {bi.share_sampling, f.share_b},
                                                {bi.share_analytical, f.share_e}};
    for (const auto& p : pairs) {
      EXPECT_LT(p.first.lo, static_cast<double>(p.second));
      EXPECT_GT(p.first.hi, static_cast<double>(p.second));
    }
  }
}

// The example table, 200 replicates, seed 20240601, P = 95, coverage factor
// 2: the intervals as this implementation gave them on the 64-bit Linux
// build, and the same on the 32-bit Linux build (under qemu-i386) and the
// 64-bit Windows build (under wine64). The figures are single-precision
// results of the analyses and the interpolation is exact double arithmetic,
// so every build must give these bits.
TEST(BootstrapRobust, RecordedExampleCase) {
  auto a = nitrate();
  const BootstrapIntervals bi = bootstrap_on(2, a->d, 200, 20240601, 2.0f, 95.0);
  EXPECT_EQ(bi.sd_measurement.lo, 0x1.d742ef3333334p+7);
  EXPECT_EQ(bi.sd_measurement.hi, 0x1.e3f16b0ccccd3p+9);
  EXPECT_EQ(bi.urel_measurement.lo, 0x1.6e01d3999999ap+3);
  EXPECT_EQ(bi.urel_measurement.hi, 0x1.5d4d228cccccep+5);
  EXPECT_EQ(bi.share_geochemical.lo, 0x0p+0);
  EXPECT_EQ(bi.share_geochemical.hi, 0x1.6e99992666667p+6);
  EXPECT_EQ(bi.share_sampling.lo, 0x1.3dfceec000001p+2);
  EXPECT_EQ(bi.share_sampling.hi, 0x1.8484c3ccccccdp+6);
  EXPECT_EQ(bi.share_analytical.lo, 0x1.f9bfef2666666p+0);
  EXPECT_EQ(bi.share_analytical.hi, 0x1.e9ed75199999ap+4);
}

// One site: every replicate is the table itself, so each interval shrinks
// to the table's figure. No site, or no replicate: nothing to resample.
TEST(BootstrapRobust, DegenerateTables) {
  auto a = nitrate();
  a->d.set_shape(1, 2, 2);
  anova(a->d, a->r);
  rivada(a->d, a->r, a->w);
  const RobustFigures f = replicate_figures(a->r, a->w, 2.0f);
  const BootstrapIntervals one = bootstrap_on(2, a->d, 50, 1, 2.0f, 95.0);
  EXPECT_EQ(one.sd_measurement.lo, static_cast<double>(f.smo));
  EXPECT_EQ(one.sd_measurement.hi, static_cast<double>(f.smo));

  a->d.set_shape(0, 2, 2);
  const BootstrapIntervals none = bootstrap_on(2, a->d, 50, 1, 2.0f, 95.0);
  EXPECT_EQ(none.replicates, 50);
  EXPECT_TRUE(std::isnan(none.sd_measurement.lo));
  EXPECT_TRUE(std::isnan(none.share_analytical.hi));

  a->d.set_shape(8, 2, 2);
  for (const int B : {0, -4}) {
    const BootstrapIntervals zero = bootstrap_on(2, a->d, B, 1, 2.0f, 95.0);
    EXPECT_EQ(zero.replicates, 0);
    EXPECT_TRUE(std::isnan(zero.sd_measurement.lo));
  }
}

// All values equal: every replicate's total variance is zero, so its shares
// are 0/0 and dropped, leaving those intervals not numbers; the measurement
// SD is 0 in every replicate.
TEST(BootstrapRobust, SharesOfNoVarianceAreDropped) {
  auto a = std::make_unique<Analysis>();
  const float sites[3][4] = {{5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}};
  load_sites(a->d, sites, 3);
  const BootstrapIntervals bi = bootstrap_on(2, a->d, 40, 3, 2.0f, 95.0);
  EXPECT_EQ(bi.sd_measurement.lo, 0.0);
  EXPECT_EQ(bi.sd_measurement.hi, 0.0);
  EXPECT_TRUE(std::isnan(bi.share_geochemical.lo));
  EXPECT_TRUE(std::isnan(bi.share_analytical.hi));
}

// Values that raise flags in the analyses (a NaN, an infinity, zeros) leave
// the caller's flags as they were: none raised stays none.
TEST(BootstrapRobust, FlagsStayOnTheWorkers) {
  auto a = nitrate();
  a->d.x(2, 1, 1) = std::numeric_limits<float>::quiet_NaN();
  a->d.x(3, 2, 2) = std::numeric_limits<float>::infinity();
  a->d.x(4, 1, 2) = 0.0f;
  a->d.ln(4, 1, 2) = -std::numeric_limits<float>::infinity();
  for (const int threads : {1, 2}) {
    fp_clear();
    bootstrap_on(threads, a->d, 30, 4, 2.0f, 95.0);
    EXPECT_EQ(fp_flags(), 0u);
    raise_invalid();
    bootstrap_on(threads, a->d, 30, 4, 2.0f, 95.0);
    EXPECT_EQ(fp_flags(), fp_invalid);
  }
  fp_clear();
}

// Progress: on the calling thread, counts never falling, the last one the
// whole.
TEST(BootstrapRobust, ProgressOnTheCallingThread) {
  auto a = normal(20, 14);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> seen;
  bool on_caller = true;
  const BootstrapIntervals with = bootstrap_on(2, a->d, 120, 6, 2.0f, 95.0, [&](int done, int total) {
    on_caller = on_caller && std::this_thread::get_id() == caller;
    EXPECT_EQ(total, 120);
    seen.push_back(done);
  });
  EXPECT_TRUE(on_caller);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 120);
  expect_same(with, bootstrap_on(2, a->d, 120, 6, 2.0f, 95.0));
}

// A progress callback that throws: the workers are stopped and joined, the
// exception reaches the caller.
TEST(BootstrapRobust, ThrowingProgressStopsTheWorkers) {
  auto a = normal(20, 15);
  EXPECT_THROW(bootstrap_on(2, a->d, 500, 6, 2.0f, 95.0,
                            [](int done, int) {
                              if (done >= 3) throw std::runtime_error("stop");
                            }),
               std::runtime_error);
}

}  // namespace
}  // namespace velmaro
