// A task run on a second thread while the caller goes on.
//
// The program uses the machine's second core for work that has no effect
// outside its own memory (formatting values, reading a work file ahead);
// every file is still written by the main thread, in order, and a task never
// ends the run itself. A run that ends waits for the task first: by exit()
// through end_run, by an exception through the Worker's destructor. Tests
// may have the tasks done in place, to compare the two ways.
#pragma once

#include <thread>
#include <utility>

#include "platform/fpenv.h"

namespace velmaro {

enum class WorkerThreads {
  second_thread,  // every task on a second thread (the program's way)
  in_place,       // every task in place
};

// How the tasks of every Worker run from now on.
void set_worker_threads(WorkerThreads mode);
WorkerThreads worker_threads();

struct Worker;
// Workers whose task runs on a thread, so that a run that ends by exit()
// waits for them first (exit does not unwind to their destructors).
void enlist_worker(Worker* w);
void delist_worker(Worker* w);
// Waits for every enlisted worker's task (the end of a run).
void join_all_workers();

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
    const WorkerThreads mode = worker_threads();
    if (mode == WorkerThreads::in_place) {
      task();
    } else {
      thread = std::thread([this, task = std::forward<Task>(task)]() mutable {
        fp_clear();
        task();
        flags = fp_flags();
      });
      enlist_worker(this);
    }
  }

  // Waits for the task; the flags it raised become the caller's too, as if
  // it had run in place (the flags are kept per thread).
  void join() {
    if (!thread.joinable()) return;
    thread.join();
    delist_worker(this);
    fp_restore(fp_flags() | flags);
  }
};

}  // namespace velmaro
