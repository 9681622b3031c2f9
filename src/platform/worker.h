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
#include "platform/fpenv.h"

namespace velmaro {

struct Worker {
  std::thread thread;
  unsigned flags = 0;  // floating-point flags the task raised on its thread

  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { join(); }

  template <class Task>
  void start(Task&& task) {
    join();
    if (ends_by_exception()) {
      task();
    } else {
      thread = std::thread([this, task = std::forward<Task>(task)]() mutable {
        task();
        flags = fp_flags();
      });
    }
  }

  // Waits for the task; the flags it raised become the caller's too, as if
  // it had run in place (the flags are kept per thread).
  void join() {
    if (!thread.joinable()) return;
    thread.join();
    fp_restore(fp_flags() | flags);
  }
};

}  // namespace velmaro
