#include "platform/console.h"

#include "platform/fail.h"
#include "platform/fpenv.h"

namespace velmaro {

void open_console(Console& console) {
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
