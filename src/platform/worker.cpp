#include "platform/worker.h"

#include <atomic>

#include "platform/fail.h"
#include "platform/fpenv.h"

namespace velmaro {

namespace {
// The process's registry of workers. `mode`: whether tasks get a thread of
// their own or run in place (set by the command line for one processor, and
// by tests). `listed`: the workers with a task under way, so that the end of
// a run can join them all before the files are closed; guarded by
// listed_lock.
std::atomic<WorkerThreads> mode{WorkerThreads::second_thread};

constexpr int max_workers = 8;  // the message of enlist_worker says so
Mutex listed_lock;
Worker* listed[max_workers];
}  // namespace

void set_worker_threads(WorkerThreads m) { mode = m; }
WorkerThreads worker_threads() { return mode; }

void enlist_worker(Worker* w) {
  {
    const LockGuard hold(listed_lock);
    for (Worker*& slot : listed)
      if (slot == nullptr) {
        slot = w;
        return;
      }
  }
  // The run never has that many tasks out at once: a fault of the program.
  fail_internal("more than 8 workers have a task at once");
}

void delist_worker(Worker* w) {
  const LockGuard hold(listed_lock);
  for (Worker*& slot : listed)
    if (slot == w) slot = nullptr;
}

void join_all_workers() {
  // Only the main thread starts, joins and ends: the list holds still while
  // it is walked.
  for (Worker* w : listed)
    if (w != nullptr) w->join();
}

Worker::~Worker() {
  join();
  if (!thread_.joinable()) return;
  {
    const LockGuard hold(lock_);
    quit_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void Worker::start(std::function<void()> task) {
  join();
  if (worker_threads() == WorkerThreads::in_place) {
    task();
    return;
  }
  enlist_worker(this);
  enlisted_ = true;
  {
    const LockGuard hold(lock_);
    task_ = std::move(task);
    busy_ = true;
  }
  if (thread_.joinable()) {
    changed_.notify_one();
    return;
  }
  if (!start_thread(thread_, [this] { serve(); })) {
    // No thread to be had (the system's limit on threads, no memory for its
    // stack, or a machine without threads): the task runs in place, which
    // gives the same results.
    std::function<void()> in_place;
    {
      const LockGuard hold(lock_);
      in_place = std::move(task_);
      task_ = nullptr;
      busy_ = false;
    }
    delist_worker(this);
    enlisted_ = false;
    in_place();
  }
}

void Worker::join() {
  // Only the thread that starts the tasks joins them: enlisted_ is its own.
  if (!enlisted_) return;
  UniqueLock hold(lock_);
  changed_.wait(hold, [this] { return !busy_; });
  const unsigned raised = flags_;
  hold.unlock();
  delist_worker(this);
  enlisted_ = false;
  fp_add(raised);
}

void Worker::serve() {
  UniqueLock hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return quit_ || task_ != nullptr; });
    if (task_ == nullptr) return;  // quit, and no task left
    std::function<void()> task = std::move(task_);
    task_ = nullptr;
    hold.unlock();
    const unsigned raised = flags_of(task);
    hold.lock();
    flags_ = raised;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace velmaro
