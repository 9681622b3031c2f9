// The end of a run where the C++ library has no exceptions (WebAssembly for
// WASI): a run calls the hook that its driver set, and the process ends with
// the status the hook gives; with no hook set, the run's message goes to
// standard error and the process ends with the run's own status.
//
// The sources keep their try blocks (they are compiled with -fexceptions,
// and nothing unwinds): a throw that is still reached ends the process with
// a message, status 70. In this build the allocator ends the process itself
// when the memory is used up, and Boost.Math (BOOST_NO_EXCEPTIONS) and
// nlohmann/json (JSON_NOEXCEPTION) end it through the calls below.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "platform/fail.h"
#include "platform/files.h"
#include "platform/worker.h"

namespace velmaro {

namespace {
// The hook of the run under way, if any. Process-wide: the end of a run comes
// from deep inside it, which does not carry the run, and this build runs one
// run a process.
RunEndHook end_hook = nullptr;
void* end_hook_context = nullptr;

[[noreturn]] void no_unwinding(const char* what) {
  std::fflush(stdout);
  std::fputs("Error: internal error: ", stderr);
  std::fputs(what, stderr);
  std::fputs(" (this build cannot recover from it)\n", stderr);
  std::fflush(stderr);
  std::_Exit(70);
}
}  // namespace

void set_run_end_hook(RunEndHook hook, void* context) {
  end_hook = hook;
  end_hook_context = context;
}

void end_run(int status, std::string message) {
  wait_for_all_pools();
  flush_all();
  if (end_hook != nullptr) {
    close_all();
    const RunEndHook hook = end_hook;
    end_hook = nullptr;
    status = hook(RunEnd{status, std::move(message)}, end_hook_context);
  } else {
    std::fwrite(message.data(), 1, message.size(), stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace velmaro

namespace boost {
[[noreturn]] void throw_exception(const std::exception& e) { velmaro::no_unwinding(e.what()); }
struct source_location;
[[noreturn]] void throw_exception(const std::exception& e, const source_location&) {
  velmaro::no_unwinding(e.what());
}
}  // namespace boost

// The C++ runtime's calls for a throw, which this library lacks.
extern "C" void* __cxa_allocate_exception(std::size_t size) noexcept { return std::malloc(size); }
extern "C" [[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) {
  velmaro::no_unwinding("an exception was thrown");
}
