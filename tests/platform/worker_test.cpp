#include "platform/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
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

namespace velmaro {
namespace {

// Every part is taken exactly once, on the threads of the pool and the
// caller's, for pools of one to eight workers; with one, all of them in
// place. The flags each part raised become the caller's.
TEST(WorkerPool, SharePartsTakesEachPartOnceAndPassesOnTheFlags) {
  constexpr int count = 2000;
  for (const int workers : {1, 2, 3, 8}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    WorkerPool pool(workers);
    EXPECT_EQ(pool.workers(), workers);
    EXPECT_EQ(pool.threads(), workers - 1);
    std::vector<int> taken(count, 0);  // by part: each written by one thread only
    std::vector<std::thread::id> by(count);
    fp_clear();
    share_parts(pool, count, [&](int k) {
      ++taken[static_cast<std::size_t>(k)];
      by[static_cast<std::size_t>(k)] = std::this_thread::get_id();
      if (k == count - 1) raise_overflow();
      if (k == 0) raise_divbyzero();
    });
    EXPECT_EQ(fp_flags() & (fp_overflow | fp_divbyzero), fp_overflow | fp_divbyzero);
    fp_clear();
    for (int k = 0; k < count; ++k) ASSERT_EQ(taken[static_cast<std::size_t>(k)], 1) << k;
    if (workers == 1) {
      for (const std::thread::id& t : by) ASSERT_EQ(t, std::this_thread::get_id());
    }
  }
}

// A group's tasks run on the pool's threads while the caller goes on; the
// flags they raised are the caller's once it waits, not before.
TEST(WorkerPool, TasksRunBesideTheCallerAndTheirFlagsComeAtTheWait) {
  WorkerPool pool(3);
  std::atomic<int> started{0};
  std::atomic<bool> go{false};
  std::thread::id ran[2];
  fp_clear();
  TaskGroup tasks(pool);
  for (int t = 0; t < 2; ++t)
    tasks.start([&, t] {
      ran[t] = std::this_thread::get_id();
      ++started;
      while (!go) std::this_thread::yield();
      raise_underflow();
    });
  // Both tasks are under way at once, neither on this thread: this thread
  // did not wait for them to start.
  while (started < 2) std::this_thread::yield();
  EXPECT_FALSE(tasks.done());
  go = true;
  tasks.wait();
  EXPECT_TRUE(tasks.done());
  EXPECT_NE(ran[0], std::this_thread::get_id());
  EXPECT_NE(ran[1], std::this_thread::get_id());
  EXPECT_NE(ran[0], ran[1]);
  EXPECT_NE(fp_flags() & fp_underflow, 0u);
  fp_clear();
}

// One worker: every task runs in place, at its start.
TEST(WorkerPool, OneWorkerRunsEveryTaskInPlace) {
  WorkerPool pool(1);
  TaskGroup tasks(pool);
  std::thread::id ran;
  bool done = false;
  tasks.start([&] {
    ran = std::this_thread::get_id();
    done = true;
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(ran, std::this_thread::get_id());
  tasks.wait();
}

// A task's exception passes on from the wait, once every other task of the
// group has ended; the pool takes tasks again after it.
TEST(WorkerPool, ATasksExceptionComesAfterTheOthersHaveEnded) {
  WorkerPool pool(4);
  std::atomic<int> ended{0};
  {
    TaskGroup tasks(pool);
    tasks.start([] { throw std::runtime_error("task"); });
    for (int t = 0; t < 6; ++t)
      tasks.start([&ended] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++ended;
      });
    EXPECT_THROW(tasks.wait(), std::runtime_error);
    EXPECT_EQ(ended.load(), 6);
  }
  std::atomic<int> k{0};
  share_parts(pool, 3, [&k](int) { ++k; });
  EXPECT_EQ(k.load(), 3);
}

// A run that ends while tasks are out: an exception on the caller's thread
// waits for them in the group's destructor; the end of a run by exit()
// waits for every pool's tasks (wait_for_all_pools), those not yet begun
// taken on the caller's thread.
TEST(WorkerPool, TheEndOfARunWaitsForTheTasks) {
  WorkerPool pool(2);
  std::atomic<int> ended{0};
  try {
    TaskGroup tasks(pool);
    for (int t = 0; t < 4; ++t)
      tasks.start([&ended] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++ended;
      });
    throw RunEnded{{1, {}}};
  } catch (const RunEnded&) {
    EXPECT_EQ(ended.load(), 4);
  }
  TaskGroup more(pool);
  for (int t = 0; t < 4; ++t)
    more.start([&ended] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++ended;
    });
  wait_for_all_pools();
  EXPECT_EQ(ended.load(), 8);
  EXPECT_TRUE(more.done());
}

// A pool's workers can change between tasks, down to one and up again.
TEST(WorkerPool, SetWorkersStartsAndEndsThreads) {
  WorkerPool pool(4);
  EXPECT_EQ(pool.threads(), 3);
  pool.set_workers(1);
  EXPECT_EQ(pool.threads(), 0);
  pool.set_workers(0);  // at least one
  EXPECT_EQ(pool.workers(), 1);
  pool.set_workers(3);
  EXPECT_EQ(pool.threads(), 2);
  int k = 0;
  std::mutex m;
  share_parts(pool, 10, [&](int) {
    const std::lock_guard<std::mutex> hold(m);
    ++k;
  });
  EXPECT_EQ(k, 10);
}

// A worker that waits is woken by the next task given, whichever thread
// gives it: rounds of a few tasks at a time, each starting two more of its
// group from a worker, on pools whose threads are started and ended between
// the rounds, run every task once.
TEST(WorkerPool, EveryTaskGivenWakesAWorkerThatWaits) {
  WorkerPool pool(5);
  for (int round = 0; round < 200; ++round) {
    if (round % 50 == 25) pool.set_workers(round % 100 == 25 ? 2 : 6);
    std::atomic<int> ran{0};
    TaskGroup tasks(pool);
    for (int t = 0; t < 4; ++t)
      tasks.start([&tasks, &ran] {
        ++ran;
        for (int c = 0; c < 2; ++c) tasks.start([&ran] { ++ran; });
      });
    tasks.wait();
    ASSERT_EQ(ran.load(), 12) << "round " << round;
  }
}

#ifdef VELMARO_CAPPED_CHILD
// Where no thread can be started (here: an address space capped a few MiB
// above what the process holds, too little for a thread's stack), the task
// runs in place, on the caller's thread, and the next one too.
TEST(WorkerPool, WithoutAThreadTheTaskRunsInPlace) {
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
      WorkerPool pool(2);
      if (pool.threads() != 0) _exit(3);  // the thread could be had after all
      TaskGroup tasks(pool);
      for (int t = 0; t < 2; ++t) tasks.start([&] { in_place += std::this_thread::get_id() == self ? 1 : 0; });
      tasks.wait();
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
