#include "driver/run.h"

#include <new>

#include "input/read_fail.h"
#include "input/reade.h"
#include "input/texts.h"
#include "platform/fail.h"
#include "platform/fpenv.h"
#include "platform/memory.h"
#include "staging/workfiles.h"
#include "text/free_read.h"
#include "text/lines.h"

namespace velmaro {

namespace {

// A free-format answer of one number; a null answer keeps the default.
void ask_number(Console& console, Say question, float& value) {
  put_line(console.out, text(question));
  read_free_or_fail(console.in, &value, 1);
}

std::string_view file_name(const char* afile) { return without_trailing_blanks(afile, afile_length); }


void ask_and_analyse(Run& r) {
  fp_clear();
  open_console(r.console, r.console_source);
  Console& console = r.console;

  // 1-5. The three questions, then the waiting block.
  put_line(console.out, text(Say::ask_file));
  bool name_too_long = false;
  if (!read_text(console.in, r.afile, afile_length, &name_too_long))
    fail_at_end(console.in);
  r.cf = 2.0f;
  r.cl = 95.0f;
  ask_number(console, Say::ask_cf, r.cf);
  ask_number(console, Say::ask_cl, r.cl);
  for (int k = 0; k < 3; ++k) put_free_line(console.out, text(Say::wait_blank));
  put_free_line(console.out, text(Say::wait_please));
  for (int k = 0; k < 3; ++k) put_free_line(console.out, text(Say::wait_blank));

  // 6. The input table. A name cut at its 40th character would name another
  //    file: the run ends instead.
  if (name_too_long) fail(IoError::name_too_long, file_name(r.afile));
  open_in(r.input, file_name(r.afile));
  const int ended = analyse_table(r);
  if (ended != 0) end_run(ended);
  flush(console.out);
}

void analyse_steps(Run& r) {
  Console& console = r.console;
  // 7. The first pass.
  mark_input_table(r.input);
  first_pass(r.input, r.header, console, r.split_size);
  const int ncol = r.header.ncol;
  const int nsample = r.header.nsample;

  // 8-11. The work files exist before any value is read.
  // The sites' rows of a table at least half as wide as it can be are
  // touched nearly whole: large pages then cost no more memory and take
  // far fewer page faults.
  if (2 * (ncol + 1) >= md) {
    const std::size_t rows = sizeof r.a2[0] * static_cast<std::size_t>(nsample + 1);
    prefer_large_pages(&r.a2, rows);
    prefer_large_pages(&r.a2ln, rows);
  }
  open_out(r.anov, anov_name);
  open_out(r.anovln, anovln_name);
  second_pass(r.input, r.header);
  reade(r.a2, r.a2ln, r.read_room, nsample, ncol, r.input, console, r.pool, &r.header.refusal,
        r.header.middle);

  // 12-14. Staging.
  std::vector<std::string_view> names;
  for (int j = 1; j <= ncol; ++j) names.push_back(raw_name(r.header.af, r.header.ikoma, j));
  r.stems = file_stems(names, r.keep_stems_apart);
  printf(r.stems, r.control);
  printe(r.a2, r.a2ln, nsample, ncol, r.header.af, r.header.ikoma, r.anov, r.anovln, r.value_lines,
         r.pool);
  close_out(r.anov);
  close_out(r.anovln);
  close_in(r.input);

  // 15. The analysis of every variable.
  r.phase2.written = {&r.a2, &r.a2ln, 0};
  variable_loop(r.phase2, r.pool, nsample, ncol, r.cf, r.cl);
}

}  // namespace

int run(Run& r) {
  try {
    ask_and_analyse(r);
    end_run(0);
  } catch (const RunEnded& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    // The run as a whole ends.
    try {
      fail_out_of_memory();
    } catch (const RunEnded& e) {
      return e.status;
    }
  }
}

int analyse_table(Run& r) {
  try {
    analyse_steps(r);
    return 0;
  } catch (const RunEnded& e) {
    return e.status;
  }
}

}  // namespace velmaro
