#include "driver/run.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "input/read_fail.h"
#include "input/reade.h"
#include "input/texts.h"
#include "platform/fail.h"
#include "platform/fpenv.h"
#include "platform/memory.h"
#include "staging/workfiles.h"
#include "text/fields.h"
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
  RunEnd ended = analyse_table(r);
  if (ended.status != 0) end_run(ended.status, std::move(ended.message));
  flush(console.out);
}

// The reason a table was refused, as the console's table of texts words it:
// the line of the checks' block that names the check (for a site, the line
// that names the site).
//   line count -> "THE NUMBER OF LINES IN THE INPUT FILE IS NOT A MULTIPLE OF 4"
//   site 7     -> "   PLEASE CHECK THE SAMPLE:     7  OF INPUT FILE"
std::string refusal_message(const Refusal& why) {
  using Check = Refusal::Check;
  switch (why.check) {
    case Check::none: break;
    case Check::line_count: return std::string(text(Say::not_multiple));
    case Check::header_too_long: return std::string(text(Say::header_too_long));
    case Check::no_comma: return std::string(text(Say::no_comma));
    case Check::too_many_variables: return std::string(text(Say::too_many_vars));
    case Check::too_many_sites: return std::string(text(Say::too_many_sites));
    case Check::no_data_lines: return std::string(text(Say::no_data_lines));
    case Check::site: {
      char site[4];
      field_i(site, 4, why.site);
      return std::string(text(Say::check_sample)) + std::string(site, sizeof site) +
             std::string(text(Say::of_input_file));
    }
  }
  return {};
}

// How the table's run ended, a refusal with its reason from the checks'
// record.
RunEnd table_end(const Run& r, RunEnd end) {
  if (end.status == 3 && end.message.empty()) end.message = refusal_message(r.header.refusal);
  return end;
}

// The dialogue's end: an error's message on standard error (a refusal's
// stands on the console already), and the status the process ends with.
int dialogue_end(const RunEnd& end) {
  if (end.status != 3 && !end.message.empty()) {
    std::fwrite(end.message.data(), 1, end.message.size(), stderr);
    std::fflush(stderr);
  }
  return end.status;
}

void analyse_steps(Run& r) {
  Console& console = r.console;
  // 7. The first pass.
  mark_input_table(r.files, r.input);
  // A large table is read in as many parts as the run has threads.
  first_pass(r.input, r.header, console, r.split_size, r.pool.threads() + 1);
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
        r.header.marks);

  // 12-14. Staging.
  std::vector<std::string_view> names;
  for (int j = 1; j <= ncol; ++j) names.push_back(raw_name(r.header.af, r.header.ikoma, j));
  r.stems = file_stems(names, r.keep_stems_apart);
  printf(r.stems, r.control);
  printe(r.a2, r.a2ln, nsample, ncol, r.header.af, r.header.ikoma, r.anov, r.anovln, r.value_lines,
         r.written_digests, r.pool);
  close_out(r.anov);
  close_out(r.anovln);
  close_in(r.input);

  // 15. The analysis of every variable.
  r.phase2.written = {&r.a2, &r.a2ln, 0, &r.written_digests};
  variable_loop(r.phase2, r.pool, nsample, ncol, r.cf, r.cl);
}

}  // namespace

int run(Run& r) {
  r.files = {};
  const FilesInUse files(r.files);
  // Where the end of the run cannot unwind to here (WebAssembly), it takes
  // the same way through the hook.
  set_run_end_hook(
      [](const RunEnd& end, void* run) { return dialogue_end(table_end(*static_cast<Run*>(run), end)); }, &r);
  RunEnd end;
  try {
    ask_and_analyse(r);
    end_run(0);
  } catch (const RunEnded& e) {
    end = table_end(r, e);
  } catch (const std::bad_alloc&) {
    // The run as a whole ends.
    try {
      fail_out_of_memory();
    } catch (const RunEnded& e) {
      end = e;
    }
  }
  set_run_end_hook(nullptr, nullptr);
  return dialogue_end(end);
}

RunEnd analyse_table(Run& r) {
  try {
    analyse_steps(r);
    return {};
  } catch (const RunEnded& e) {
    return table_end(r, e);
  }
}

}  // namespace velmaro
