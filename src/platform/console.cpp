#include "platform/console.h"

#include "platform/fail.h"
#include "platform/fpenv.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace velmaro {

void open_console(Console& console) {
#ifdef _WIN32
  // Binary mode on all three: the program writes CR LF itself, which text
  // mode would turn into CR CR LF, and text mode would also take a CR LF
  // typed or piped in apart from the line rules and stop at a Ctrl-Z.
  // Standard error carries the messages and the note, with the same bytes.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  open_console_in(console.in);
  open_console_out(console.out);
}

void wait_for_enter(Console& console) {
  if (!skip_line(console.in)) fail(IoError::end_of_file, name_of(console.in), console.in.line + 1);
}

void stop_after_enter(Console& console) {
  wait_for_enter(console);
  write_fp_note();
  end_run(0);
}

}  // namespace velmaro
