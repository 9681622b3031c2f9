#include <cstdio>
#include <cstdlib>

#include "platform/fail.h"
#include "platform/files.h"
#include "platform/worker.h"

namespace velmaro {

namespace {
bool end_by_exception = false;
}  // namespace

void set_end_by_exception(bool on) { end_by_exception = on; }
bool ends_by_exception() { return end_by_exception; }
// Exceptions give control back: no hook is needed.
void set_run_end_hook(RunEndHook, void*) {}

void end_run(int status) {
  join_all_workers();
  flush_all();
  if (end_by_exception) {
    close_all();
    throw RunEnded{status};
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace velmaro
