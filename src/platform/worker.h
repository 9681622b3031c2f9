// A task run on a second thread while the caller goes on.
//
// The program uses the machine's second core for work that has no effect
// outside its own memory (formatting values, reading a work file ahead,
// analysing variables); every file is still written by the main thread, in
// order, and a task never ends the run itself. A run that ends waits for the
// task first: by exit() through end_run, by an exception through the
// Worker's destructor. Tests may have the tasks done in place, to compare
// the two ways.
#pragma once

#include <functional>

#include "platform/threads.h"

namespace velmaro {

enum class WorkerThreads {
  second_thread,  // every task on a second thread (the program's way)
  in_place,       // every task in place
};

// How the tasks of every Worker run from now on.
void set_worker_threads(WorkerThreads mode);
WorkerThreads worker_threads();

class Worker;
// Workers with a task on their thread, so that a run that ends by exit()
// waits for them first (exit does not unwind to their destructors).
void enlist_worker(Worker* w);
void delist_worker(Worker* w);
// Waits for every enlisted worker's task (the end of a run).
void join_all_workers();

// One thread, started with the first task and kept for the next ones: a
// worker given a task for every variable starts one thread, not hundreds.
class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  // Runs the task on the worker's thread, or in place (see WorkerThreads,
  // and where no thread can be started: the system's limit, no memory),
  // after the task before it has ended.
  void start(std::function<void()> task);

  // Waits for the task; the floating-point flags it raised become the
  // caller's too, as if it had run in place (the flags are kept per thread).
  void join();

 private:
  void serve();

  Thread thread_;
  Mutex lock_;
  Signal changed_;
  std::function<void()> task_;  // the task given and not yet taken
  bool busy_ = false;           // a task is given and has not ended
  bool enlisted_ = false;       // a task is given and not yet joined
  bool quit_ = false;
  unsigned flags_ = 0;          // floating-point flags the last task raised
};

}  // namespace velmaro
