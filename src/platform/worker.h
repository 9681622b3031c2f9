// The program's workers: one pool of threads that every step shares.
//
// A run has one WorkerPool of N workers: N - 1 threads of its own and the
// thread that gives it tasks, which takes its share of them while it waits.
// With N = 1 every task runs in place, at its start, on the caller's thread
// (the slow twin the tests compare the threads with), as it does where the
// system gives no thread at all (its limit on threads, no memory for a
// stack, a build for a machine without threads).
//
// The tasks have no effect outside their own memory (formatting values,
// reading a part of a file ahead, analysing variables); every file is still
// written by the thread that gives the tasks, in order, and a task never
// ends the run itself. A run that ends waits for the tasks first: by an
// exception through the destructor of each TaskGroup, by exit() through
// end_run (wait_for_all_pools).
//   WorkerPool pool(4);
//   { TaskGroup tasks(pool); tasks.start([&] { ... }); ...; tasks.wait(); }
//   share_parts(pool, 8, [&](int part) { make(part); });
#pragma once

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

#include "platform/threads.h"

namespace velmaro {

class TaskGroup;

class WorkerPool {
 public:
  explicit WorkerPool(int workers = 1);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for every task, then ends the threads.
  ~WorkerPool();

  // The workers from now on, 1 or more: the threads beyond the caller's are
  // started (as many as the system gives) or ended. Only while no task is
  // out.
  void set_workers(int workers);
  // The workers asked for (set_workers), and the threads that run tasks
  // besides the caller (fewer where the system gave fewer).
  int workers() const { return asked_; }
  int threads() const { return static_cast<int>(threads_.size()); }

  // Waits until no task of the pool is waiting or under way, taking the
  // waiting ones on this thread (the end of a run).
  void wait_idle();
  // Whether wait_idle is under way: a task that would give the pool more of
  // its kind (work that only counts if the run goes on) gives none.
  bool winding_up() const { return winding_up_.load(); }

 private:
  friend class TaskGroup;
  struct Job {
    TaskGroup* group;
    std::function<void()> task;
  };
  void serve(int index);
  void stop_threads();
  // Runs a job taken from the queue, the lock let go meanwhile; its flags
  // and its exception go to its group.
  void run_job(Job& job, UniqueLock& hold);

  int asked_ = 1;
  std::vector<Thread> threads_;
  Mutex lock_;
  // A worker waiting for a job, woken by its own signal. The ones waiting
  // are kept in the order they began to: a job wakes the one that began
  // last, so that the jobs go to the threads that ran last (their caches,
  // and processors not yet gone to sleep), and the others stay asleep.
  struct Idle {
    Signal wake;
    bool woken = false;
  };
  // With the lock held: the worker that began to wait last, taken from the
  // waiting ones and marked woken, to be signalled (after the lock is let
  // go: it lives until the pool's threads end, which no task outlives).
  Idle* take_idle();
  std::vector<Idle*> idle_;
  Signal finished_;  // a job has ended
  std::deque<Job> queue_;
  int running_ = 0;  // jobs taken from the queue and not yet ended
  std::atomic<bool> winding_up_{false};
  bool quit_ = false;
};

// Tasks given to a pool and waited for together. The floating-point flags
// each task raised become the waiter's at wait(), as if it had run in place
// (the flags are kept per thread); an exception of a task passes on from
// wait() once every task of the group has ended.
class TaskGroup {
 public:
  explicit TaskGroup(WorkerPool& pool) : pool_(pool) {}
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  // Waits for the tasks; an exception of theirs is dropped (the group ends
  // because of another one, or its waiter did not ask).
  ~TaskGroup();

  // Gives the task to a worker; with no thread in the pool, runs it here.
  void start(std::function<void()> task);
  // Waits for every task started, taking this group's waiting ones on this
  // thread meanwhile.
  void wait();
  // Whether every task started has ended (without waiting).
  bool done();
  WorkerPool& pool() { return pool_; }

 private:
  friend class WorkerPool;
  void wait_quietly();

  WorkerPool& pool_;
  int pending_ = 0;          // started and not yet ended; guarded by the pool's lock
  unsigned flags_ = 0;       // the flags the ended tasks raised; the same
  std::exception_ptr fault_;  // the first exception of a task; the same
};

// Runs part(k) for k from 0 to count - 1 on every worker of the pool, this
// thread among them, each claiming the next part not yet taken (PartClaims);
// returns when all are done, with their flags.
void share_parts(WorkerPool& pool, int count, const std::function<void(int)>& part);

// The calling thread among a pool's threads: 1 to threads() on one of them,
// 0 on any other (the thread that gives the tasks). A task can keep work
// space of its own by it, which stays in its thread's caches from one task
// to the next.
int worker_index();

// Waits for the tasks of every pool there is (the end of a run, before its
// files are closed).
void wait_for_all_pools();

}  // namespace velmaro
