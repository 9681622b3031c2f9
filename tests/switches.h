// Guards for the process-wide switches that tests flip (the platform room's
// registries, tests/rooms.py). Each sets its switch for a scope and puts it
// back however the scope ends (a failed ASSERT returns early, a RunEnded
// passes through), so that no test leaves a switch set for the tests after
// it:
//   { const WorkerMode threads(WorkerThreads::in_place); ... }
// A run's own state needs none: a test makes its own (a Run, a RunFiles put
// in use with platform/files.h's FilesInUse, a MedianWork, TableChoices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/table.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "platform/worker.h"

namespace velmaro {

// How the workers run their tasks; as before after.
class WorkerMode {
 public:
  explicit WorkerMode(WorkerThreads mode) : before_(worker_threads()) { set_worker_threads(mode); }
  ~WorkerMode() { set_worker_threads(before_); }
  WorkerMode(const WorkerMode&) = delete;
  WorkerMode& operator=(const WorkerMode&) = delete;

 private:
  WorkerThreads before_;
};

// The files in memory switched on (platform/memory_files.h); off after.
class MemoryFilesOn {
 public:
  explicit MemoryFilesOn(MemoryFiles& m) { use_memory_files(&m); }
  ~MemoryFilesOn() { use_memory_files(nullptr); }
  MemoryFilesOn(const MemoryFilesOn&) = delete;
  MemoryFilesOn& operator=(const MemoryFilesOn&) = delete;
};

}  // namespace velmaro
