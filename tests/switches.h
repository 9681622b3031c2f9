// Guards for the run's switches that tests flip. Each sets its switch for a
// scope and puts it back however the scope ends (a failed ASSERT returns
// early, a RunEnded passes through), so that no test leaves a switch set for
// the tests after it:
//   { const EndsByException ends; ... }   // the run's ends throw RunEnded here
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/table.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/worker.h"

namespace velmaro {

// The end of a run throws RunEnded (or, with false, exits); as before after.
class EndsByException {
 public:
  explicit EndsByException(bool on = true) : before_(ends_by_exception()) { set_end_by_exception(on); }
  ~EndsByException() { set_end_by_exception(before_); }
  EndsByException(const EndsByException&) = delete;
  EndsByException& operator=(const EndsByException&) = delete;

 private:
  bool before_;
};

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

// The console reads its lines from bytes that outlive the guard; standard
// input again after.
class ConsoleSource {
 public:
  ConsoleSource(const char* data, std::size_t size) { set_console_source(data, size); }
  ~ConsoleSource() { set_console_source(nullptr, 0); }
  ConsoleSource(const ConsoleSource&) = delete;
  ConsoleSource& operator=(const ConsoleSource&) = delete;
};

// The size from which the first pass marks a table's middle; the program's
// 1 MiB after.
class SplitSize {
 public:
  explicit SplitSize(std::uint64_t bytes) { set_split_size(bytes); }
  ~SplitSize() { set_split_size(std::uint64_t{1} << 20); }
  SplitSize(const SplitSize&) = delete;
  SplitSize& operator=(const SplitSize&) = delete;
};

// The folder of the files opened by a relative name; the working folder
// after.
class OutputFolder {
 public:
  explicit OutputFolder(std::string_view folder) { set_output_folder(folder); }
  ~OutputFolder() { set_output_folder({}); }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
};

}  // namespace velmaro
