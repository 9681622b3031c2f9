// The program's arguments and its console in WebAssembly: the WASI host
// hands over the arguments and the three standard descriptors, and no
// console of its own.
#include "platform/process.h"

namespace velmaro {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

unsigned console_process_count() { return 0; }

// No thread can start in the page's module: one core.
unsigned usable_cores() { return 1; }

std::string_view system_name() { return "WebAssembly"; }

// The host gives the standard descriptors; WASI has no dup2 to put another
// in a closed one's place.
bool open_standard_descriptors() { return true; }

}  // namespace velmaro
