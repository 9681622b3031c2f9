// What the command line says about a table it could not analyse.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input/table.h"

namespace velmaro {

// The lines, without line ends, that name the table and say what its checks
// found, with a hint on how to mend it.
//   line count -> "lead.csv: refused: 4001 data lines after the header, not a
//                  multiple of 4 (four lines a site) ..."
std::vector<std::string> refusal_lines(std::string_view table, const Refusal& why);

// The line after an error that ended a table's analysis (the error itself
// is written where it happens).
std::string not_analysed_line(std::string_view table);

// What the file that marks a results folder as the program's says, with its
// line ends (CR LF).
std::string results_marker_text();
// The line after an allocation that failed in a table's analysis; the hint
// names the bootstrap when it was asked for.
//   "lead.csv: out of memory: the system gave the program no more memory; close other
//    programs, or ask for fewer resamplings with --bootstrap"
std::string out_of_memory_line(std::string_view table, bool bootstrap);

// The line that asks for Enter before the window closes.
std::string_view press_enter_line();

// A line that tells where the bootstrap stands: "lead.csv: Cu: bootstrap 40 %".
std::string progress_line(std::string_view table, std::string_view variable, int done, int total);

}  // namespace velmaro
