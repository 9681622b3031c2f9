// The bootstrap of every variable of a table, as the run reaches them: four
// resampled tables at a time side by side in the SSE2 lanes of the robust
// analysis, on the run's workers, which go on to the next variable's
// replicates while the last ones of a variable are still being analysed.
#pragma once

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
// Memory: each worker holds one resampled design and the analyses of four
// replicates (about 2.5 MB touched at 2000 sites); the variables in hand, at
// most variables_in_hand, are kept as their values, with the pieces of
// their sites that every replicate shares (see the .cpp). The workers'
// floating-point flags stay on their threads, and the calling thread's
// flags are left as add and finish found them.
class TableBootstrap {
 public:
  static constexpr int variables_in_hand = 3;

  // On the workers of `pool` (at most 64), the calling thread among them
  // while it waits; with one (or no thread to be had) the calling thread
  // does the work itself in add. Allocates every worker's storage here: a
  // failed allocation is the caller's std::bad_alloc.
  TableBootstrap(int replicates, std::uint64_t seed, float cf, double P, WorkerPool& pool,
                 TableProgress progress = {});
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

 private:
  // A worker's task: one batch of the oldest variable with replicates not
  // yet taken, then the task again at the end of the pool's queue while
  // there are such replicates, so that the run's other tasks get their turn.
  void batch_task();
  void start_tasks();
  bool work_one(UniqueLock& hold);
  void wait_for(int in_hand);
  void retire(BootstrapSlot& s);

  int replicates_;
  std::uint64_t seed_;
  float cf_;
  double P_;
  TableProgress progress_;
  std::unique_ptr<Anova> whole_;  // the classical analysis of the variable being added
  std::vector<std::unique_ptr<BootstrapStore>> stores_;
  std::vector<std::unique_ptr<BootstrapSlot>> slots_;
  std::vector<BootstrapIntervals> results_;
  int workers_ = 1;  // the pool's threads that take batches, beside the caller
  int tasks_ = 0;    // batch tasks given to the pool and not yet ended
  Mutex lock_;       // guards the slots, the stores and the counts
  Signal changed_;   // replicates done
  bool stop_ = false;
  TaskGroup batches_;  // last: its tasks have ended before the rest goes
  long adds_ = 0;  // variables added so far: the order in which they are taken
};

}  // namespace velmaro
