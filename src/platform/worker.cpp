#include "platform/worker.h"

#include <atomic>
#include <mutex>

namespace velmaro {

namespace {
std::atomic<WorkerThreads> mode{WorkerThreads::second_thread};

constexpr int max_workers = 8;
std::mutex listed_lock;
Worker* listed[max_workers];
}  // namespace

void set_worker_threads(WorkerThreads m) { mode = m; }
WorkerThreads worker_threads() { return mode; }

void enlist_worker(Worker* w) {
  const std::lock_guard<std::mutex> hold(listed_lock);
  for (Worker*& slot : listed)
    if (slot == nullptr) {
      slot = w;
      return;
    }
}

void delist_worker(Worker* w) {
  const std::lock_guard<std::mutex> hold(listed_lock);
  for (Worker*& slot : listed)
    if (slot == w) slot = nullptr;
}

void join_all_workers() {
  // Only the main thread starts, joins and ends: the list holds still while
  // it is walked.
  for (Worker* w : listed)
    if (w != nullptr) w->join();
}

}  // namespace velmaro
