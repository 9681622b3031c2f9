#include "platform/console.h"

#include "platform/fail.h"
#include "platform/fpenv.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace velmaro {

void binary_standard_streams() {
#ifdef _WIN32
  // Binary mode on all three: the program writes its line ends itself, which
  // text mode would change (CR LF into CR CR LF), and text mode would also
  // take a CR LF typed or piped in apart from the line rules and stop at a
  // Ctrl-Z. Every build writes the same bytes.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void open_console(Console& console, const ConsoleSource& source) {
  binary_standard_streams();
  if (source.data != nullptr)
    open_memory(console.in, "standard input", source.data, source.size);
  else
    open_console_in(console.in);
  open_console_out(console.out);
  console.interactive = true;
}

void open_silent_console(Console& console) {
  open_memory(console.in, "standard input", "", 0);
  open_discard_out(console.out);
  console.interactive = false;
}

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(2) != 0;
#endif
}

void wait_for_enter(Console& console) {
  if (!console.interactive) return;
  if (!skip_line(console.in)) fail_at_end(console.in);
}

void stop_after_enter(Console& console) {
  if (console.interactive) {
    wait_for_enter(console);
    write_fp_note();
  }
  end_run(3);
}

}  // namespace velmaro
