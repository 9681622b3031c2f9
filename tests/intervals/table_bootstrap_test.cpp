#include "intervals/table_bootstrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "intervals/bootstrap.h"
#include "platform/fmath.h"
#include "platform/fpenv.h"
#include "tables.h"

namespace velmaro {
namespace {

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

// A table of n sites of nbatch samples and nreps analyses from the model of
// the design (geochemical sd 10, sampling 3, analytical 2 about 100), with
// outliers on every seventh site so that the robust levels work.
std::unique_ptr<Design> table(int n, int nbatch, int nreps, std::uint64_t seed) {
  auto d = std::make_unique<Design>();
  Normal z{SplitMix64{seed}};
  d->set_shape(n, nbatch, nreps);
  for (int i = 1; i <= n; ++i) {
    const double site = 100.0 + 10.0 * z.next();
    for (int j = 1; j <= nbatch; ++j) {
      const double sample = site + 3.0 * z.next() + (i % 7 == 3 && j == 1 ? 40.0 : 0.0);
      for (int k = 1; k <= nreps; ++k) {
        d->x(i, j, k) = static_cast<float>(sample + 2.0 * z.next());
        d->ln(i, j, k) = log_f(d->x(i, j, k));
      }
    }
  }
  return d;
}

// The slow twin: every variable's intervals as bootstrap_robust gives them,
// one replicate at a time with the scalar analysis. The variables go
// through one TableBootstrap, more of them than it holds at once, for
// several shapes, seeds, replicate counts (whole batches of four and not)
// and worker counts.
TEST(TableBootstrap, GivesTheBitsOfOneReplicateAtATime) {
  struct Shape {
    int sites, nbatch, nreps;
  };
  const Shape shapes[] = {{40, 2, 2}, {9, 3, 2}, {12, 2, 3}, {1, 2, 2}, {2, 2, 2}, {25, 2, 2}, {0, 2, 2}};
  std::vector<std::unique_ptr<Design>> designs;
  for (std::size_t v = 0; v < sizeof shapes / sizeof shapes[0]; ++v)
    designs.push_back(table(shapes[v].sites, shapes[v].nbatch, shapes[v].nreps, 100 + v));
  // Values that are not numbers, and a zero with its logarithm -inf.
  designs[5]->x(4, 1, 2) = std::numeric_limits<float>::quiet_NaN();
  designs[5]->x(6, 2, 1) = 0.0f;
  designs[5]->ln(6, 2, 1) = -std::numeric_limits<float>::infinity();

  // A budget of so many stores of the largest shape (40 x 2 x 2, counted):
  // fewer batches in hand than the pool's threads, down to the caller's
  // alone; the smaller shapes before it allow more stores, so the limit
  // falls while tasks of the larger one are out.
  const std::size_t store = TableBootstrap::store_bytes(40, 2, 2, true);
  struct Run {
    int replicates;
    std::uint64_t seed;
    int threads;
    int stores;  // the budget in stores of the largest shape; 0: the default
  };
  const Run runs[] = {{37, 1, 1, 0}, {37, 1, 3, 0}, {40, 99, 2, 0}, {21, 7, 8, 0}, {5, 12345, 5, 0},
                      {37, 1, 8, 3},  {40, 99, 8, 1}, {21, 7, 4, 2}};
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << run.replicates << " replicates, seed " << run.seed << ", "
                                    << run.threads << " threads, " << run.stores << " stores");
    WorkerPool pool(run.threads);
    WorkerPool one(1);  // the slow twin's: every replicate on this thread
    TableBootstrap boot(run.replicates, run.seed, 2.5f, 90.0, pool, {},
                        run.stores > 0 ? store * static_cast<std::size_t>(run.stores) + store / 2
                                       : TableBootstrap::default_store_budget);
    // With a budget the smaller shapes come first, then the largest.
    std::vector<std::size_t> adds;
    for (std::size_t v = 1; v < designs.size(); ++v) adds.push_back(v);
    if (run.stores > 0) adds.push_back(0);
    else adds.insert(adds.begin(), 0);
    for (const std::size_t v : adds) boot.add(static_cast<int>(v), *designs[v]);
    boot.finish();
    EXPECT_LE(boot.stores(), run.stores > 0 ? run.stores : run.threads);
    for (std::size_t v = 0; v < designs.size(); ++v) {
      SCOPED_TRACE(v);
      expect_same(boot.intervals(static_cast<int>(v)),
                  bootstrap_robust(*designs[v], run.replicates, run.seed, 2.5f, 90.0, one));
    }
  }
}

// The stores a budget holds: the default keeps 19 of the full-capacity
// table's (the run within 64 MB), more of a smaller table and of fewer
// samples, fewer where the logarithms and the median's lists are touched
// too; at least one, at most 64.
TEST(TableBootstrap, StoresByTheTablesSize) {
  const std::size_t budget = TableBootstrap::default_store_budget;
  EXPECT_EQ(TableBootstrap::store_limit(2000, 2, 2, true, budget), 19);
  EXPECT_LT(TableBootstrap::store_limit(2000, 2, 2, false, budget), 19);
  EXPECT_GT(TableBootstrap::store_limit(1000, 2, 2, true, budget), 20);
  EXPECT_EQ(TableBootstrap::store_limit(20, 2, 2, true, budget), 64);
  EXPECT_EQ(TableBootstrap::store_limit(2000, 10, 5, false, 1), 1);
  // Close to what a store touches at full capacity: 1.70 MiB measured a
  // worker, its thread's own pages with it (1.93 MiB with the analyses'
  // sample means laid out at their full capacities, 2.3 MB with the
  // designs' too).
  const double mib = static_cast<double>(TableBootstrap::store_bytes(2000, 2, 2, true)) / (1 << 20);
  EXPECT_GT(mib, 1.4);
  EXPECT_LT(mib, 1.75);
}

// Progress on the adding thread, variable by variable in the order added,
// each variable's counts never falling and ending with the whole; the
// caller's floating-point flags as they were, though the analyses raise
// some.
TEST(TableBootstrap, ProgressAndFlagsOnTheCallingThread) {
  auto a = table(30, 2, 2, 5);
  auto b = table(20, 2, 2, 6);
  a->x(3, 1, 1) = std::numeric_limits<float>::infinity();
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::pair<int, int>> seen;
  bool on_caller = true;
  fp_clear();
  WorkerPool pool(2);
  WorkerPool one(1);
  {
    TableBootstrap boot(60, 3, 2.0f, 95.0, pool, [&](int variable, int done, int total) {
      on_caller = on_caller && std::this_thread::get_id() == caller;
      EXPECT_EQ(total, 60);
      seen.emplace_back(variable, done);
    });
    for (int v = 0; v < 5; ++v) boot.add(v, v % 2 == 0 ? *a : *b);
    boot.finish();
    EXPECT_EQ(fp_flags(), 0u);
    expect_same(boot.intervals(2), bootstrap_robust(*a, 60, 3, 2.0f, 95.0, one));
  }
  EXPECT_TRUE(on_caller);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  for (int v = 0; v < 5; ++v)
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(v, 60)), seen.end()) << v;
}

// A progress callback that throws: the exception reaches the caller, and
// the workers are stopped and joined when the bootstrap goes.
TEST(TableBootstrap, ThrowingProgressStopsTheWorkers) {
  auto a = table(40, 2, 2, 8);
  WorkerPool pool(2);
  EXPECT_THROW(
      {
        TableBootstrap boot(400, 6, 2.0f, 95.0, pool, [](int, int done, int) {
          if (done >= 8) throw std::runtime_error("stop");
        });
        for (int v = 0; v < 6; ++v) boot.add(v, *a);
        boot.finish();
      },
      std::runtime_error);
}

}  // namespace
}  // namespace velmaro
