// The command line's own texts: usage, help and version. Each text is a list
// of lines without line ends; whoever writes them ends each line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

// The program's name and version as the build gave them, and the build:
// "64-bit" or "32-bit", "Linux" or "Windows".
std::string_view program_name();
std::string_view program_version();
std::string_view build_bits();
std::string_view build_system();

// The two lines of usage, also written after a usage error.
std::vector<std::string> usage_lines();

// A usage error: the program's name and the message, then the usage lines
// and where the help is.
//   "no table given" -> "VELMARO4B_EN-64: no table given", "Usage: ...", ...
std::vector<std::string> usage_error_lines(std::string_view message);

// --help: the usage lines, what the program does, every option.
std::vector<std::string> help_lines();

// --version: one line.
//   "VELMARO4B_EN-64 1.0.0 (64-bit build for Linux)"
std::string version_line();

}  // namespace velmaro
