// The console program. With no arguments it asks for the input table, the
// coverage factor and the confidence level, and writes the reports of both
// analyses of variance; with arguments it analyses the tables they name.
#include <algorithm>
#include <cstdio>
#include <new>

#include "cli/options.h"

#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/fail.h"
#include "platform/memory.h"
#include "platform/process.h"

namespace {
// The run's state, which main hands down. In static storage for its size
// (about 80 MB, mostly the two measurement tables): pages that are never
// touched cost nothing, on every system (an allocation with calloc would
// write them all in the WebAssembly build). Nothing but main names it.
velmaro::Run run_data;
}  // namespace

int main(int argc, char** argv) {
  // Nothing can be said without standard error: the status alone tells.
  if (!velmaro::open_standard_descriptors()) return 1;
  velmaro::share_thread_heaps();
  if (argc == 1) {
    // One worker a processor the run may use, as many as the command line
    // takes at most.
    run_data.pool.set_workers(static_cast<int>(
        std::min<unsigned>(velmaro::usable_cores(), static_cast<unsigned>(velmaro::max_threads))));
    return velmaro::run(run_data);
  }
  try {
    return velmaro::run_command_line(run_data, velmaro::program_arguments(argc, argv));
  } catch (const std::bad_alloc&) {
    // The command line ends a table that runs out of memory itself; here
    // the run as a whole ends.
    try {
      velmaro::fail_out_of_memory();
    } catch (const velmaro::RunEnded& e) {
      std::fwrite(e.message.data(), 1, e.message.size(), stderr);
      std::fflush(stderr);
      return e.status;
    }
  }
}
