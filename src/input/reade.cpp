#include "input/reade.h"

#include "platform/fail.h"
#include "platform/fmath.h"
#include "report/free_read.h"
#include "report/lines.h"
#include "report/texts.h"

namespace velmaro {

namespace {

// The first site whose four identifiers are not all equal, or 0.
int first_failing_site(const Table& a, int nsample, int ncol) {
  const int id = ncol + 1;
  for (int i = 1; i <= nsample; ++i)
    for (int j = 2; j <= 4; ++j)
      if (!(a[i][id][j] == a[i][id][1])) return i;
  return 0;
}

}  // namespace

void reade(Table& a, Table& aln, int nsample, int ncol, TextIn& input, Console& console,
           Refusal* refusal) {
  // The line each read ended in, for the description of a failed site check.
  static long line_of[nd + 1][5];
  // 1. Every line's values, ncol + 1 of them. A value left empty (an empty
  //    field, a null repeat, a slash before the last value) would be
  //    analysed as a zero: the run ends at it instead.
  static float line[md + 1];
  const int nvalues = ncol + 1;
  for (int i = 1; i <= nsample; ++i)
    for (int j = 1; j <= 4; ++j) {
      for (int k = 1; k <= nvalues; ++k) line[k] = 0.0f;
      const ReadResult read = read_free(input, line + 1, nvalues);
      if (read.null_item != 0 && (read.status == ReadStatus::ok || read.item > read.null_item))
        fail(IoError::empty_value, name_of(input), read.line, read.null_item);
      if (read.status != ReadStatus::ok) fail_read(input, read);
      line_of[i][j] = read.line;
      for (int k = 1; k <= nvalues; ++k) a[i][k][j] = line[k];
    }
  // 2. The logarithms, all of them before any site is checked.
  for (int i = 1; i <= nsample; ++i)
    for (int j = 1; j <= 4; ++j)
      for (int k = 1; k <= ncol; ++k) aln[i][k][j] = log_f(a[i][k][j]);

  // 3. The site check: the lowest failing site is reported.
  if (const int site = first_failing_site(a, nsample, ncol)) {
    if (refusal != nullptr) {
      *refusal = {};
      refusal->check = Refusal::Check::site;
      refusal->data_lines = 4L * nsample;
      refusal->variables = ncol;
      refusal->site = site;
      for (int j = 1; j <= 4; ++j) {
        refusal->lines[j - 1] = line_of[site][j];
        refusal->identifiers[j - 1] = a[site][ncol + 1][j];
      }
    }
    put_line(console.out, text(Say::incorrect_12));
    put_text(console.out, text(Say::check_sample));
    put_i(console.out, 4, site);
    put_line(console.out, text(Say::of_input_file));
    put_line(console.out, text(Say::try_again));
    put_line(console.out, text(Say::will_stop));
    end_line(console.out);
    put_line(console.out, text(Say::press_enter_13));
    stop_after_enter(console);
  }

  // 4. The success report and the wait.
  put_text(console.out, text(Say::sites_found));
  put_i(console.out, 4, nsample);
  end_line(console.out);
  put_text(console.out, text(Say::vars_found));
  put_i(console.out, 4, ncol);
  end_line(console.out);
  end_line(console.out);
  end_line(console.out);
  put_line(console.out, text(Say::correct));
  end_line(console.out);
  put_line(console.out, text(Say::press_enter_13));
  wait_for_enter(console);
}

}  // namespace velmaro
