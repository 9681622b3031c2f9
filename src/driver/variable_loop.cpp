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

}  // namespace

void variable_loop(Phase2& p, int nsample, int ncol, float cf, float cl) {
  open_in(p.control, control_name);
  // Before the first variable every slot holds zero.
  for (Design& d : p.design) clear_design(d, nsample);
  open_in(p.anov, anov_name);
  open_in(p.anovln, anovln_name);
  open_out(p.results, results_name);

  // The first variable is read into design 0; while variable ib is analysed
  // from design ib % 2, the next one is read into the other.
  Worker reader;
  if (ncol >= 1) load_variable(p.anov, p.anovln, p.design[1], p.design[0], p.loaded[0]);
  for (int ib = 1; ib <= ncol; ++ib) {
    reader.join();
    const int now = (ib - 1) % 2;
    const Design& d = p.design[now];
    const Loaded& l = p.loaded[now];
    if (l.stop == Loaded::Stop::none && ib < ncol)
      reader.start([&p, now] {
        load_variable(p.anov, p.anovln, p.design[now], p.design[1 - now], p.loaded[1 - now]);
      });

    // 1-3. The name.
    if (l.stop == Loaded::Stop::name) fail_at_end(*l.file);
    VariableResult& v = p.result;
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

    // 8-9. Both analyses into the record, then their blocks.
    anova(d, p.anova);
    classical_figures(p.anova, d, cf, v.classical);
    rivada(d, p.anova, p.work);
    robust_figures(p.anova, p.work, cf, v.robust);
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
  reader.join();

  close_in(p.anov);
  close_in(p.anovln);
  close_out(p.results);
  close_in(p.control);
}

}  // namespace velmaro
