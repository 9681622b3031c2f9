#include "platform/worker.h"

#include <algorithm>
#include <utility>

#include "platform/fail.h"
#include "platform/fpenv.h"

namespace velmaro {

namespace {
// The process's registry of pools, so that the end of a run by exit() can
// wait for their tasks before the files are closed (exit does not unwind to
// the destructors of the task groups). A run has one pool; tests make a few
// more. Guarded by `listed_lock`; full, it ends the run as a fault of the
// program.
constexpr int max_pools = 16;  // the message below says so
Mutex listed_lock;
WorkerPool* listed[max_pools];

void enlist(WorkerPool* p) {
  {
    const LockGuard hold(listed_lock);
    for (WorkerPool*& slot : listed)
      if (slot == nullptr) {
        slot = p;
        return;
      }
  }
  fail_internal("more than 16 worker pools at once");
}

void delist(WorkerPool* p) {
  const LockGuard hold(listed_lock);
  for (WorkerPool*& slot : listed)
    if (slot == p) slot = nullptr;
}
}  // namespace

namespace {
// The index of the pool thread this is (worker_index); 0 on the others.
thread_local int this_worker = 0;
}  // namespace

int worker_index() { return this_worker; }

void wait_for_all_pools() {
  WorkerPool* pools[max_pools];
  {
    const LockGuard hold(listed_lock);
    std::copy(listed, listed + max_pools, pools);
  }
  for (WorkerPool* p : pools)
    if (p != nullptr) p->wait_idle();
}

WorkerPool::WorkerPool(int workers) {
  enlist(this);
  set_workers(workers);
}

WorkerPool::~WorkerPool() {
  wait_idle();
  stop_threads();
  delist(this);
}

void WorkerPool::set_workers(int workers) {
  asked_ = std::max(1, workers);
  const std::size_t wanted = static_cast<std::size_t>(asked_ - 1);
  if (threads_.size() > wanted) stop_threads();
  while (threads_.size() < wanted) {
    Thread t;
    // No thread to be had: the ones there are share the tasks (none: every
    // task runs in place, which gives the same results).
    const int index = static_cast<int>(threads_.size()) + 1;
    if (!start_thread(t, [this, index] { serve(index); })) break;
    threads_.push_back(std::move(t));
  }
}

void WorkerPool::stop_threads() {
  {
    const LockGuard hold(lock_);
    quit_ = true;
    while (!idle_.empty()) take_idle()->wake.notify_one();
  }
  for (Thread& t : threads_) t.join();
  threads_.clear();
  const LockGuard hold(lock_);
  quit_ = false;
}

void WorkerPool::wait_idle() {
  winding_up_ = true;
  struct Over {
    std::atomic<bool>& flag;
    ~Over() { flag = false; }
  } over{winding_up_};
  UniqueLock hold(lock_);
  while (!queue_.empty() || running_ > 0) {
    if (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      run_job(job, hold);
      continue;
    }
    finished_.wait(hold);
  }
}

void WorkerPool::run_job(Job& job, UniqueLock& hold) {
  ++running_;
  hold.unlock();
  std::exception_ptr fault;
  const unsigned raised = flags_of([&job, &fault] {
    try {
      job.task();
    } catch (...) {
      fault = std::current_exception();
    }
  });
  job.task = nullptr;  // what the task holds goes before its group is told
  hold.lock();
  --running_;
  TaskGroup& g = *job.group;
  g.flags_ |= raised;
  if (fault && !g.fault_) g.fault_ = fault;
  --g.pending_;
  finished_.notify_all();
}

WorkerPool::Idle* WorkerPool::take_idle() {
  Idle* const w = idle_.back();
  idle_.pop_back();
  w->woken = true;
  return w;
}

void WorkerPool::serve(int index) {
  this_worker = index;
  Idle me;
  UniqueLock hold(lock_);
  for (;;) {
    if (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      run_job(job, hold);
      continue;
    }
    if (quit_) return;  // and no job left
    me.woken = false;
    idle_.push_back(&me);
    me.wake.wait(hold, [&me] { return me.woken; });
  }
}

TaskGroup::~TaskGroup() { wait_quietly(); }

void TaskGroup::start(std::function<void()> task) {
  if (pool_.threads_.empty()) {
    task();
    return;
  }
  WorkerPool::Idle* woken = nullptr;
  {
    const LockGuard hold(pool_.lock_);
    ++pending_;
    pool_.queue_.push_back(WorkerPool::Job{this, std::move(task)});
    if (!pool_.idle_.empty()) woken = pool_.take_idle();
  }
  if (woken != nullptr) woken->wake.notify_one();
}

void TaskGroup::wait_quietly() {
  UniqueLock hold(pool_.lock_);
  while (pending_ > 0) {
    // One of this group's tasks still waiting is taken here; the other
    // groups' are left to the workers.
    auto own = std::find_if(pool_.queue_.begin(), pool_.queue_.end(),
                            [this](const WorkerPool::Job& j) { return j.group == this; });
    if (own != pool_.queue_.end()) {
      WorkerPool::Job job = std::move(*own);
      pool_.queue_.erase(own);
      pool_.run_job(job, hold);
      continue;
    }
    pool_.finished_.wait(hold);
  }
  const unsigned raised = flags_;
  flags_ = 0;
  hold.unlock();
  fp_add(raised);
}

void TaskGroup::wait() {
  wait_quietly();
  std::exception_ptr fault;
  {
    const LockGuard hold(pool_.lock_);
    std::swap(fault, fault_);
  }
  if (fault) std::rethrow_exception(fault);
}

bool TaskGroup::done() {
  const LockGuard hold(pool_.lock_);
  return pending_ == 0;
}

void share_parts(WorkerPool& pool, int count, const std::function<void(int)>& part) {
  PartClaims claims;
  claims.reset(count);
  const auto take = [&claims, &part] {
    for (int k; claims.claim(k);) part(k);
  };
  TaskGroup tasks(pool);
  const int helpers = std::min(pool.threads(), count - 1);
  for (int t = 0; t < helpers; ++t) tasks.start(take);
  take();
  tasks.wait();
}

}  // namespace velmaro
