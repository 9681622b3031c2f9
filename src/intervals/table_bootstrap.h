// The bootstrap of every variable of a table, as the run reaches them: four
// resampled tables at a time side by side in the SSE2 lanes of the robust
// analysis, on the run's workers, which go on to the next variable's
// replicates while the last ones of a variable are still being analysed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/threads.h"
#include "platform/worker.h"
#include "record/design.h"
#include "record/result.h"

namespace velmaro {

// Called with (variable index, replicates done, replicates in all) on the
// thread that adds the variables, while it waits for the workers.
using TableProgress = std::function<void(int, int, int)>;

struct Anova;
struct BootstrapSlot;
struct BootstrapStore;

// Each variable's intervals are those bootstrap_robust gives for its design,
// replicates, seed, cf and P, bit for bit, whatever the number of workers:
// every replicate draws from its own stream, and the lanes give rivada's
// bits (bootstrap_robust, one replicate at a time, is the slow twin that the
// tests compare this with).
//
// Memory: a batch in hand holds a store, one resampled design and the
// analyses of four replicates (about 1.6 MiB touched at 2000 sites), taken
// from a free list. The stores touched are at most what store_budget holds
// at the size of the variables added (store_limit): so many batches are in
// hand at once, the calling thread's among them, whatever the pool's
// threads; a smaller table has more of them. The variables in hand, at
// most variables_in_hand, are kept as their values, with the pieces of
// their sites that every replicate shares (see the .cpp). The workers'
// floating-point flags stay on their threads, and the calling thread's
// flags are left as add and finish found them.
class TableBootstrap {
 public:
  static constexpr int variables_in_hand = 3;
  // What the stores may touch in all: 19 stores at full capacity (2000
  // sites of 2 samples of 2 analyses), which keeps the whole run within
  // 64 MB there.
  static constexpr std::size_t default_store_budget = std::size_t{31} << 20;

  // The bytes a store touches for replicates of nlabs sites, nbatch samples
  // and nreps analyses (counted: their start scales counted along the whole
  // table's residuals, so the logarithms and the median's lists are not
  // touched), and the stores that budget holds of them, at least 1.
  static std::size_t store_bytes(int nlabs, int nbatch, int nreps, bool counted);
  static int store_limit(int nlabs, int nbatch, int nreps, bool counted, std::size_t budget);

  // On the workers of `pool` (at most 64, and at most one fewer than the
  // stores), the calling thread among them while it waits; with one (or no
  // thread to be had, or room for one store only) the calling thread does
  // the work itself in add. The stores are allocated in add, on the calling
  // thread: a failed allocation is the caller's std::bad_alloc.
  TableBootstrap(int replicates, std::uint64_t seed, float cf, double P, WorkerPool& pool,
                 TableProgress progress = {}, std::size_t store_budget = default_store_budget);
  TableBootstrap(const TableBootstrap&) = delete;
  TableBootstrap& operator=(const TableBootstrap&) = delete;
  // Stops the workers after the batches they have in hand, and waits for
  // them.
  ~TableBootstrap();

  // Variable `index`'s design (from 0, each index once): its values are
  // copied, and the call returns as soon as fewer than variables_in_hand
  // variables are in hand (it waits for the oldest otherwise).
  void add(int index, const Design& d);

  // Waits for every variable added; then intervals(index) holds each one's.
  void finish();
  const BootstrapIntervals& intervals(int index) const;
  // The stores allocated now (after finish: at most the last limit).
  int stores() const;

 private:
  // A worker's task: one batch of the oldest variable with replicates not
  // yet taken, then the task again at the end of the pool's queue while
  // there are such replicates, so that the run's other tasks get their turn.
  void batch_task();
  void start_tasks();
  bool work_one(UniqueLock& hold);
  void wait_for(int in_hand);
  void retire(BootstrapSlot& s);
  void give_back(BootstrapStore* x);
  void limit_stores(const Design& d, bool counted);

  int replicates_;
  std::uint64_t seed_;
  float cf_;
  double P_;
  TableProgress progress_;
  std::unique_ptr<Anova> whole_;  // the classical analysis of the variable being added
  // The stores allocated, and the free ones among them; a store goes
  // back to the thread that used it last where it is free (its caches).
  std::vector<std::unique_ptr<BootstrapStore>> stores_;
  std::vector<BootstrapStore*> free_;
  std::size_t store_budget_;
  int store_limit_ = 0;  // the stores that may be touched: the least the variables gave
  int threads_ = 0;      // the pool's threads that may take batches
  std::vector<std::unique_ptr<BootstrapSlot>> slots_;
  std::vector<BootstrapIntervals> results_;
  int workers_ = 1;  // the batch tasks at once beside the caller: threads_, below store_limit_
  int tasks_ = 0;    // batch tasks given to the pool and not yet ended
  mutable Mutex lock_;  // guards the slots, the stores and the counts
  Signal changed_;   // replicates done
  bool stop_ = false;
  TaskGroup batches_;  // last: its tasks have ended before the rest goes
  long adds_ = 0;  // variables added so far: the order in which they are taken
};

}  // namespace velmaro
