#include "platform/worker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#define VELMARO_CAPPED_CHILD 1
#endif

#include "platform/fail.h"
#include "platform/fpenv.h"
#include "switches.h"

namespace velmaro {
namespace {

// The tasks of one worker run one after another on one thread of its own,
// and the flags each raised become the caller's at its join.
TEST(Worker, RunsItsTasksInTurnOnOneThreadAndPassesOnTheirFlags) {
  const WorkerMode threads(WorkerThreads::second_thread);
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
  const WorkerMode threads(WorkerThreads::second_thread);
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
  const WorkerMode in_place(WorkerThreads::in_place);
  std::thread::id ran;
  Worker w;
  w.start([&ran] { ran = std::this_thread::get_id(); });
  EXPECT_EQ(ran, std::this_thread::get_id());
  w.join();
}

// Eight workers may have a task at once. A ninth would not be waited for at
// the end of a run: that is a fault of the program, which ends the run with
// an internal error (status 1) instead, its task not started, after the
// eight tasks under way have ended.
TEST(Worker, ANinthTaskAtOnceEndsTheRun) {
  const WorkerMode threads(WorkerThreads::second_thread);
  Worker workers[9];
  bool ran[9] = {};
  for (int w = 0; w < 8; ++w) workers[w].start([&ran, w] { ran[w] = true; });
  int status = -1;
  std::string said;
  try {
    workers[8].start([&ran] { ran[8] = true; });
  } catch (const RunEnded& e) {
    status = e.status;
    said = e.message;
  }
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("internal error: more than 8 workers have a task at once"), std::string::npos) << said;
  for (int w = 0; w < 8; ++w) EXPECT_TRUE(ran[w]) << w;
  EXPECT_FALSE(ran[8]);
  // The workers are free again: the ninth takes a task now.
  for (int w = 0; w < 8; ++w) workers[w].join();
  workers[8].start([&ran] { ran[8] = true; });
  workers[8].join();
  EXPECT_TRUE(ran[8]);
}

#ifdef VELMARO_CAPPED_CHILD
// Where no thread can be started (here: an address space capped a few MiB
// above what the process holds, too little for a thread's stack), the task
// runs in place, on the caller's thread, and the next one too.
TEST(Worker, WithoutAThreadTheTaskRunsInPlace) {
  const WorkerMode threads(WorkerThreads::second_thread);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);  // a task that never ends ends the child
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (4u << 20);
    const rlimit limit{cap, cap};
    // Stacks larger than any that glibc keeps from the threads of the tests
    // before, so that a new one must be mapped.
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 64u << 20) != 0 ||
        pthread_setattr_default_np(&attr) != 0)
      _exit(3);
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    // Where the cap does not hold (a user-mode emulator maps the guest's
    // memory in a region of its own), a mapping beyond it succeeds.
    if (void* beyond = std::malloc(64u << 20)) {
      std::free(beyond);
      _exit(3);
    }
    const std::thread::id self = std::this_thread::get_id();
    int in_place = 0;
    {
      Worker w;
      for (int t = 0; t < 2; ++t) {
        w.start([&] { in_place += std::this_thread::get_id() == self ? 1 : 0; });
        w.join();
      }
    }
    _exit(in_place == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no cap on the address space here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// Two threads share the parts: each part is taken exactly once, whichever
// thread takes it, and a reset hands them all out again.
TEST(PartClaims, EachPartIsTakenOnceAndResetHandsThemOutAgain) {
  constexpr int count = 10000;
  PartClaims parts;
  std::vector<int> taken(count, 0);  // by part: each written by one thread only
  for (int round = 1; round <= 2; ++round) {
    parts.reset(count);
    const auto take = [&parts, &taken] {
      for (int k; parts.claim(k);) ++taken[static_cast<std::size_t>(k)];
    };
    std::thread other(take);
    take();
    other.join();
    for (int k = 0; k < count; ++k) ASSERT_EQ(taken[static_cast<std::size_t>(k)], round) << k;
  }
  int k = -1;
  EXPECT_FALSE(parts.claim(k));  // none left
  parts.reset(0);
  EXPECT_FALSE(parts.claim(k));  // an empty job has no part
}

}  // namespace
}  // namespace velmaro
