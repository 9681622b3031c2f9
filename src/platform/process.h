// The program's arguments and its console, as the system gives them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

// The program's arguments, its own name first, in UTF-8: on Windows from the
// wide command line (GetCommandLineW split by CommandLineToArgvW), so that a
// table named in any script reaches the program whatever the ANSI code page;
// elsewhere argv[0..argc) as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// The number of processes attached to the program's console: on Windows
// GetConsoleProcessList's count (1 when Windows opened a console for the
// program alone, 0 without a console); 0 on every other system.
unsigned console_process_count();

// The processors the program may run on, at least 1: on Linux those of its
// affinity mask (sched_getaffinity; taskset, numactl and cgroup cpusets set
// it), on Windows those of its process affinity mask
// (GetProcessAffinityMask, the processor group it runs in); where the
// system does not say, std::thread::hardware_concurrency(). A run pinned
// to 2 of 16 processors gets 2.
unsigned usable_cores();

// Opens each of the standard descriptors 0, 1 and 2 that is closed on the
// null device (0 for reading, 1 and 2 for writing), so that no file the run
// opens takes its number: with standard output closed the console's lines
// would otherwise go into the first result file. Called first thing at
// start. Returns false when a closed one could not be opened: the run must
// then end, since it could not say why.
//   "prog lead.csv >&-"  -> descriptor 1 on /dev/null (NUL on Windows)
bool open_standard_descriptors();

// The system the program is built for, as --version and the summaries name
// it: "Linux", "Windows"; "WebAssembly" for the WebAssembly build.
std::string_view system_name();

}  // namespace velmaro
