// Guards for the switches that tests flip: a run's pool's workers, the
// process-wide files in memory (the platform room's registries,
// tests/rooms.py), and the size limit of the files a process may write. Each sets its switch for a scope and puts it back however
// the scope ends (a failed ASSERT returns early, a RunEnded passes through),
// so that no test leaves a switch set for the tests after it:
//   { const Workers one(run_data.pool, 1); ... }
// A run's own state needs none: a test makes its own (a Run, a RunFiles put
// in use with platform/files.h's FilesInUse, a MedianWork, TableChoices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__linux__)
#include <csignal>
#include <sys/resource.h>
#endif

#include "input/table.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "platform/worker.h"

namespace velmaro {

// The workers of a pool (1: every task in place); as before after.
class Workers {
 public:
  Workers(WorkerPool& pool, int workers) : pool_(pool), before_(pool.workers()) { pool.set_workers(workers); }
  ~Workers() { pool_.set_workers(before_); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

 private:
  WorkerPool& pool_;
  int before_;
};

// The files in memory switched on (platform/memory_files.h); off after.
class MemoryFilesOn {
 public:
  explicit MemoryFilesOn(MemoryFiles& m) { use_memory_files(&m); }
  ~MemoryFilesOn() { use_memory_files(nullptr); }
  MemoryFilesOn(const MemoryFilesOn&) = delete;
  MemoryFilesOn& operator=(const MemoryFilesOn&) = delete;
};

// The files a process may write held at `limit` bytes (not 0; where the
// system has such a limit), a write beyond it failing with EFBIG instead of
// a signal; as before after. set() tells whether it holds.
class FileLimit {
 public:
  explicit FileLimit(std::uintmax_t limit) {
#if defined(__linux__)
    if (limit == 0 || getrlimit(RLIMIT_FSIZE, &was_) != 0) return;
    signal_was_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit held = was_;
    held.rlim_cur = static_cast<rlim_t>(limit);
    set_ = setrlimit(RLIMIT_FSIZE, &held) == 0;
    if (!set_) std::signal(SIGXFSZ, signal_was_);
#else
    (void)limit;
#endif
  }
  ~FileLimit() {
#if defined(__linux__)
    if (!set_) return;
    setrlimit(RLIMIT_FSIZE, &was_);
    std::signal(SIGXFSZ, signal_was_);
#endif
  }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;
  bool set() const { return set_; }

 private:
  bool set_ = false;
#if defined(__linux__)
  struct rlimit was_ {};
  void (*signal_was_)(int) = nullptr;
#endif
};

}  // namespace velmaro
