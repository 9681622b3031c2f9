#include "staging/loop.h"

#include "classical/block.h"
#include "platform/fail.h"
#include "platform/worker.h"
#include "report/lines.h"
#include "robust/block.h"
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

void header_lines(TextOut& out, const char* field, int nsample, float cf) {
  put_text(out, "Element ");
  put(out, field, field_length);
  end_line(out);
  put_text(out, "Number of duplicated sample sites\"");
  put_i(out, 4, nsample);
  end_line(out);
  put_text(out, "Coverage factor\"");
  put_f(out, 4, 2, cf);
  end_line(out);
}

// One free-format read of a site's four values into sample 1 analysis 1
// and 2, sample 2 analysis 1 and 2. A null value keeps what the slot held
// for the variable before (`before`).
ReadResult load_site(TextIn& in, const float (&before)[mbatch + 1][mrep + 1],
                     float (&site)[mbatch + 1][mrep + 1]) {
  float values[4] = {before[1][1], before[1][2], before[2][1], before[2][2]};
  const ReadResult r = read_free(in, values, 4);
  site[1][1] = values[0];
  site[1][2] = values[1];
  site[2][1] = values[2];
  site[2][2] = values[3];
  return r;
}

// Reads the next variable from the two work files: its name line (in
// "ANOVLN.TXT" only passed over), then one line of four values a site from
// each file in turn.
void load_variable(TextIn& anov, TextIn& anovln, const Design& before, Design& d, Loaded& l) {
  l.stop = Loaded::Stop::name;
  l.file = &anov;
  if (!read_text(anov, l.field, field_length)) return;
  l.file = &anovln;
  char skipped;
  if (!read_text(anovln, &skipped, 1)) return;
  l.stop = Loaded::Stop::values;
  for (int i = 1; i <= d.nlabs; ++i) {
    l.file = &anov;
    l.result = load_site(anov, before.data[i], d.data[i]);
    if (l.result.status != ReadStatus::ok) return;
    l.file = &anovln;
    l.result = load_site(anovln, before.dataln[i], d.dataln[i]);
    if (l.result.status != ReadStatus::ok) return;
  }
  l.stop = Loaded::Stop::none;
}

}  // namespace

void variable_loop(Phase2& p, int nsample, int ncol, float cf, float cl) {
  open_in(p.control, control_name);
  for (Design& d : p.design) {
    d.nlabs = nsample;
    d.nbatch = 2;
    d.nreps = 2;
    // Before the first variable every slot holds zero.
    for (int i = 1; i <= nsample; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 2; ++k) d.data[i][j][k] = d.dataln[i][j][k] = 0.0f;
  }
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

    // 1-3. The name, and the short name without blanks and double quotes.
    if (l.stop == Loaded::Stop::name) fail_at_end(*l.file);
    char ff[field_length + 1];
    int ncf = 0;
    ff[ncf++] = '"';
    for (const char ch : l.field)
      if (ch != ' ' && ch != '"') ff[ncf++] = ch;

    // 4-5. The variable's two output files.
    char namex[file_name_length];
    char namep[file_name_length];
    read_text_or_fail(p.control, namex, file_name_length);
    read_text_or_fail(p.control, namep, file_name_length);
    open_out(p.own, without_trailing_blanks(namex, file_name_length));
    open_out(p.chart, without_trailing_blanks(namep, file_name_length));

    // 6. The header lines.
    header_lines(p.results, l.field, nsample, cf);
    header_lines(p.own, l.field, nsample, cf);

    // 7. The design arrays, as read from the work files.
    if (l.stop == Loaded::Stop::values) fail_read(*l.file, l.result);

    // 8-9. Both analyses with their blocks.
    anova(d, p.anova);
    classical_block(p.anova, cf, cl, p.results, p.own);
    robust_title(p.results, p.own);
    rivada(d, p.anova, p.work);
    robust_block(p.anova, cf, cl, std::string_view(ff, static_cast<std::size_t>(ncf)), p.results,
                 p.own, p.chart);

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
