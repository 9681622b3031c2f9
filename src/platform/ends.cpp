#include <utility>

#include "platform/fail.h"
#include "platform/files.h"
#include "platform/worker.h"

namespace velmaro {

// Exceptions give control back: no hook is needed.
void set_run_end_hook(RunEndHook, void*) {}

void end_run(int status, std::string message) {
  wait_for_all_pools();
  close_all();
  throw RunEnded{{status, std::move(message)}};
}

}  // namespace velmaro
