// The thread primitives of the program, in one place: the standard
// library's, or, in a build for a machine without threads
// (VELMARO_NO_THREADS: WebAssembly for WASI), stand-ins for a program that
// only ever has one thread. There no thread can be started, so every task
// runs in place, as it does where the system refuses a thread; a lock has
// nobody to wait for.
#pragma once

#include <atomic>
#include <utility>

#ifndef VELMARO_NO_THREADS
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#else
#include <cstdlib>
#endif

namespace velmaro {

#ifndef VELMARO_NO_THREADS

using Mutex = std::mutex;
using Signal = std::condition_variable;
using Thread = std::thread;
using LockGuard = std::lock_guard<std::mutex>;
using UniqueLock = std::unique_lock<std::mutex>;

// Starts `t` on `f`; false where the system gives no thread (its limit on
// threads, or no memory for a stack).
template <class F>
bool start_thread(Thread& t, F&& f) {
  try {
    t = Thread(std::forward<F>(f));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

#else

struct Mutex {
  void lock() {}
  void unlock() {}
};
struct LockGuard {
  explicit LockGuard(Mutex&) {}
};
struct UniqueLock {
  explicit UniqueLock(Mutex&) {}
  void lock() {}
  void unlock() {}
};
struct Signal {
  void notify_one() {}
  void notify_all() {}
  // With one thread nothing can change while it waits: a wait that is not
  // over at once would never end.
  template <class Pred>
  void wait(UniqueLock&, Pred ready) {
    if (!ready()) std::abort();
  }
  void wait(UniqueLock&) { std::abort(); }
};
struct Thread {
  bool joinable() const { return false; }
  void join() {}
};

template <class F>
bool start_thread(Thread&, F&&) {
  return false;
}

#endif

// The parts 0 .. count - 1 of a job that threads share, handed out one at a
// time: each thread takes the next part not yet taken until none is left, so
// the one that is done first with its own share takes more of them. Which
// thread takes a part never changes what the part makes.
//   PartClaims parts;
//   parts.reset(4);                            before the threads start
//   for (int k; parts.claim(k);) make(k);      on each thread that shares
class PartClaims {
 public:
  // Hands out the parts 0 .. count - 1 anew; called while no thread claims.
  void reset(int count) {
    count_ = count;
    next_.store(0);
  }
  // The next part not yet taken, in `part`; false when none is left.
  bool claim(int& part) {
    part = next_.fetch_add(1);
    return part < count_;
  }

 private:
  std::atomic<int> next_{0};
  int count_ = 0;
};

}  // namespace velmaro
