#include "driver/variable_loop.h"

#include <cstring>

#include "platform/fail.h"
#include "platform/worker.h"
#include "report/blocks.h"
#include "report/lines.h"
#include "report/result_lines.h"
#include "staging/workfiles.h"

namespace velmaro {

namespace {

constexpr int file_name_length = 25;  // stem and ending

// Reads a text of width w from the next line, or ends the run at the end of
// the file.
void read_text_or_fail(TextIn& in, char* out, int w) {
  if (!read_text(in, out, w)) fail_at_end(in);
}

std::string_view without_trailing_blanks(const char* text, int n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  return {text, static_cast<std::size_t>(n)};
}

// Reads the next variable into slot `next` (its null values keep what slot
// `before` holds) and, when it was read whole, runs both analyses into the
// slot's record. Touches nothing but the slot and the two work files, so it
// may run on the second thread while the other slot's report is written.
void load_and_analyse(Phase2& p, int before, int next, float cf) {
  Loaded& l = p.loaded[next];
  load_variable(p.anov, p.anovln, p.design[before], p.design[next], l);
  if (l.stop != Loaded::Stop::none) return;
  const Design& d = p.design[next];
  VariableResult& v = p.result[next];
  anova(d, p.anova[next]);
  classical_figures(p.anova[next], d, cf, v.classical);
  rivada(d, p.anova[next], p.work[next]);
  robust_figures(p.anova[next], p.work[next], cf, v.robust);
}

}  // namespace

void variable_loop(Phase2& p, int nsample, int ncol, float cf, float cl) {
  open_in(p.control, control_name);
  // Before the first variable every slot holds zero.
  for (Design& d : p.design) clear_design(d, nsample);
  open_in(p.anov, anov_name);
  open_in(p.anovln, anovln_name);
  open_out(p.results, results_name);

  // The first variable is read and analysed into slot 0; while the report
  // of variable ib is written from slot (ib - 1) % 2, the next variable is
  // read and analysed into the other slot on the second core. Only the
  // report's writing follows the order of the steps below: the analyses
  // read nothing but the design arrays, and a value that could not be read
  // is reported at step 7, where the reading of its variable stands.
  Worker ahead;
  if (ncol >= 1) load_and_analyse(p, 1, 0, cf);
  for (int ib = 1; ib <= ncol; ++ib) {
    ahead.join();
    const int now = (ib - 1) % 2;
    const Design& d = p.design[now];
    const Loaded& l = p.loaded[now];
    if (l.stop == Loaded::Stop::none && ib < ncol)
      ahead.start([&p, now, cf] { load_and_analyse(p, now, 1 - now, cf); });

    // 1-3. The name.
    if (l.stop == Loaded::Stop::name) fail_at_end(*l.file);
    VariableResult& v = p.result[now];
    std::memcpy(v.field, l.field, sizeof v.field);
    v.sites = nsample;
    v.cf = cf;
    v.cl = cl;

    // 4-5. The variable's two output files.
    char namex[file_name_length];
    char namep[file_name_length];
    read_text_or_fail(p.control, namex, file_name_length);
    read_text_or_fail(p.control, namep, file_name_length);
    open_out(p.own, without_trailing_blanks(namex, file_name_length));
    open_out(p.chart, without_trailing_blanks(namep, file_name_length));

    // 6. The header lines.
    header_lines(p.results, v);
    header_lines(p.own, v);

    // 7. The design arrays, as read from the work files.
    if (l.stop == Loaded::Stop::values) fail_read(*l.file, l.result);

    // 8-9. Both analyses have filled the record; their blocks.
    if (p.hook) p.hook(d, v);
    classical_block(v, p.results, p.own);
    robust_title(p.results, p.own);
    robust_block(v, p.results, p.own, p.chart);

    // 10-11. The closing line, then the variable's files. The combined file
    //        goes to disk with each variable, so that a write that fails is
    //        seen before the next variable is written.
    put_line(p.results, asterisks);
    flush(p.results);
    close_out(p.own);
    close_out(p.chart);
  }
  ahead.join();

  close_in(p.anov);
  close_in(p.anovln);
  close_out(p.results);
  close_in(p.control);
}

}  // namespace velmaro
