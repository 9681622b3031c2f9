#include "staging/loop.h"

#include "classical/block.h"
#include "platform/fail.h"
#include "report/free_read.h"
#include "report/lines.h"
#include "robust/block.h"
#include "staging/workfiles.h"

namespace velmaro {

namespace {

constexpr int field_length = 18;     // name characters in the reports
constexpr int file_name_length = 25; // stem and ending

// Reads a text of width w from the next line, or ends the run at the end of
// the file.
void read_text_or_fail(TextIn& in, char* out, int w) {
  if (!read_text(in, out, w)) fail(IoError::end_of_file, name_of(in), in.line + 1);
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

// One free-format read of a site's four values: sample 1 analysis 1 and 2,
// sample 2 analysis 1 and 2. A null value keeps what the slot held.
void load_site(TextIn& in, float (&site)[mbatch + 1][mrep + 1]) {
  float values[4] = {site[1][1], site[1][2], site[2][1], site[2][2]};
  read_free_or_fail(in, values, 4);
  site[1][1] = values[0];
  site[1][2] = values[1];
  site[2][1] = values[2];
  site[2][2] = values[3];
}

}  // namespace

void variable_loop(Phase2& p, int nsample, int ncol, float cf, float cl) {
  open_in(p.control, control_name, false);
  Design& d = p.design;
  d.nlabs = nsample;
  d.nbatch = 2;
  d.nreps = 2;
  open_in(p.anov, anov_name, false);
  open_in(p.anovln, anovln_name, false);
  open_out(p.results, results_name);

  for (int ib = 1; ib <= ncol; ++ib) {
    // 1-3. The name, and the short name without blanks and double quotes.
    char field[field_length];
    read_text_or_fail(p.anov, field, field_length);
    char skipped;
    read_text_or_fail(p.anovln, &skipped, 1);
    char ff[field_length + 1];
    int ncf = 0;
    ff[ncf++] = '"';
    for (const char ch : field)
      if (ch != ' ' && ch != '"') ff[ncf++] = ch;

    // 4-5. The variable's two output files.
    char namex[file_name_length];
    char namep[file_name_length];
    read_text_or_fail(p.control, namex, file_name_length);
    read_text_or_fail(p.control, namep, file_name_length);
    open_out(p.own, without_trailing_blanks(namex, file_name_length));
    open_out(p.chart, without_trailing_blanks(namep, file_name_length));

    // 6. The header lines.
    header_lines(p.results, field, nsample, cf);
    header_lines(p.own, field, nsample, cf);

    // 7. The design arrays, from the work files.
    for (int i = 1; i <= d.nlabs; ++i) {
      load_site(p.anov, d.data[i]);
      load_site(p.anovln, d.dataln[i]);
    }

    // 8-9. Both analyses with their blocks.
    anova(d, p.anova);
    classical_block(p.anova, cf, cl, p.results, p.own);
    robust_title(p.results, p.own);
    rivada(d, p.anova, p.work);
    robust_block(p.anova, cf, cl, std::string_view(ff, static_cast<std::size_t>(ncf)), p.results,
                 p.own, p.chart);

    // 10-11. The closing line, then the variable's files.
    put_line(p.results, asterisks);
    close_out(p.own);
    close_out(p.chart);
  }

  close_in(p.anov);
  close_in(p.anovln);
  close_out(p.results);
  close_in(p.control);
}

}  // namespace velmaro
