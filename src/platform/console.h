// The console: standard input read line by line, standard output written
// line by line.
#pragma once

#include <cstddef>

#include "platform/files.h"

namespace velmaro {

struct Console {
  TextIn in;
  TextOut out;
  bool interactive = true;  // false: nothing shown, no wait, no note
};

// Where a console reads its lines: standard input, or, for runs inside
// another program (tests, fuzzing), the bytes [data, data + size), which
// must outlive the run.
struct ConsoleSource {
  const char* data = nullptr;  // null: standard input
  std::size_t size = 0;
};

void open_console(Console& console, const ConsoleSource& source = {});
// Standard input, output and error in binary mode (Windows): the bytes
// written are the bytes that arrive.
void binary_standard_streams();
// Whether standard error is a terminal (where a progress bar may be drawn).
bool stderr_is_terminal();
// A console that shows nothing and never waits: runs driven by the command
// line, which report on their own.
void open_silent_console(Console& console);

// Waits for the user to press Enter: reads one console line, whatever it
// holds. The end of the console input ends the run with the I/O error. A
// silent console does not wait.
void wait_for_enter(Console& console);

// Ends the run after a failed check of the input table: waits for Enter,
// writes the note on the floating-point flags raised so far (not on a silent
// console) and ends the run with status 3 (a refused table).
[[noreturn]] void stop_after_enter(Console& console);

}  // namespace velmaro
