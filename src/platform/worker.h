// A task run on a second thread while the caller goes on.
//
// The program uses the machine's second core for work that has no effect
// outside its own memory (formatting values, reading a work file ahead);
// every file is still written by the main thread, in order. Runs that end
// by an exception (in-process runs) do the tasks in place instead, so that
// no thread is left behind when a run ends.
#pragma once

#include <thread>
#include <utility>

#include "platform/fail.h"

namespace velmaro {

struct Worker {
  std::thread thread;

  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { join(); }

  template <class Task>
  void start(Task&& task) {
    join();
    if (ends_by_exception()) task();
    else thread = std::thread(std::forward<Task>(task));
  }

  void join() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace velmaro
