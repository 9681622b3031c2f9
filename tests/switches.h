// Guards for the run's switches that tests flip. Each sets its switch for a
// scope and puts it back however the scope ends (a failed ASSERT returns
// early, a RunEnded passes through), so that no test leaves a switch set for
// the tests after it:
//   { const Workers one(run_data.pool, 1); ... }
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
