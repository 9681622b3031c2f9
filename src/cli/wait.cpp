/*
 * Decides from the process count alone, without querying the console itself.
 */
#include "cli/wait.h"

namespace velmaro {

bool wait_at_end(unsigned console_process_count) { return console_process_count == 1; }

}  // namespace velmaro
