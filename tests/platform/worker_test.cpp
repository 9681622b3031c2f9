#include "platform/worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/fpenv.h"

namespace velmaro {
namespace {

// The tasks of one worker run one after another on one thread of its own,
// and the flags each raised become the caller's at its join.
TEST(Worker, RunsItsTasksInTurnOnOneThreadAndPassesOnTheirFlags) {
  set_worker_threads(WorkerThreads::second_thread);
  std::vector<std::thread::id> ran(3);
  fp_clear();
  {
    Worker w;
    for (int t = 0; t < 3; ++t) {
      w.start([&ran, t] {
        ran[static_cast<std::size_t>(t)] = std::this_thread::get_id();
        if (t == 1) raise_overflow();
      });
      w.join();
      EXPECT_EQ((fp_flags() & fp_overflow) != 0, t >= 1) << t;
    }
  }
  EXPECT_NE(ran[0], std::this_thread::get_id());
  EXPECT_EQ(ran[1], ran[0]);
  EXPECT_EQ(ran[2], ran[0]);
  fp_clear();
}

// A worker that is gone is no longer waited for at the end of a run; one
// with a task under way is (the task has ended when join_all_workers
// returns).
TEST(Worker, EndOfRunWaitsOnlyForTasksUnderWay) {
  set_worker_threads(WorkerThreads::second_thread);
  {
    Worker gone;
    gone.start([] {});
    gone.join();
    gone.start([] {});  // joined by its destructor
  }
  bool ended = false;
  Worker busy;
  busy.start([&ended] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ended = true;
  });
  join_all_workers();
  EXPECT_TRUE(ended);
}

TEST(Worker, InPlaceRunsTheTaskAtItsStart) {
  set_worker_threads(WorkerThreads::in_place);
  std::thread::id ran;
  Worker w;
  w.start([&ran] { ran = std::this_thread::get_id(); });
  EXPECT_EQ(ran, std::this_thread::get_id());
  w.join();
  set_worker_threads(WorkerThreads::second_thread);
}

}  // namespace
}  // namespace velmaro
