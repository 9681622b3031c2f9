// The command line: each table named on it analysed in turn, with no
// question and no wait, into a folder of its own.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"

namespace velmaro {

// Runs the program for its arguments (its own name first, UTF-8) and
// returns the exit status: 0 when every table was analysed, else the highest
// of 1 (a file or value error), 2 (wrong use of the options: nothing is
// analysed) and 3 (a table refused by its checks). Every table is tried.
int run_command_line(Run& r, const std::vector<std::string>& args);

// The end of a command-line run: where the program has its console to itself
// (wait_at_end), shows "Press Enter to close this window" on `out` and reads
// one line of `in` (or up to its end), so that a window that Windows opened
// for the run stays until the results are read. Otherwise does nothing.
//   1, in "\nrest" -> out "Press Enter to close this window\n", in at "rest"
//   0 or 2          -> nothing written or read
void wait_for_enter_at_end(unsigned console_process_count, std::FILE* in, std::FILE* out);

}  // namespace velmaro
