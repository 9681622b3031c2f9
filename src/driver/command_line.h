// The command line: each table named on it analysed in turn, with no
// question and no wait, into a folder of its own.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"

namespace velmaro {

// Runs the program for its arguments (its own name first, UTF-8) and
// returns the exit status: 0 when every table was analysed, else the highest
// of 1 (a file or value error), 2 (wrong use of the options: nothing is
// analysed) and 3 (a table refused by its checks). Every table is tried.
int run_command_line(Run& r, const std::vector<std::string>& args);

}  // namespace velmaro
