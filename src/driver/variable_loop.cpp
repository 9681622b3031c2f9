#include "driver/variable_loop.h"

#include <algorithm>
#include <cstring>

#include "input/read_fail.h"
#include "platform/fail.h"
#include "platform/worker.h"
#include "report/blocks.h"
#include "report/result_lines.h"
#include "robust/outliers.h"
#include "staging/workfiles.h"
#include "text/lines.h"

namespace velmaro {

namespace {

constexpr int file_name_length = 25;  // stem and ending

// Reads a text of width w from the next line, or ends the run at the end of
// the file.
void read_text_or_fail(TextIn& in, char* out, int w) {
  if (!read_text(in, out, w)) fail_at_end(in);
}

struct Loop {
  Phase2& p;
  int nsample, ncol;
  float cf, cl;

  VariableGroup& slot(int g) { return p.group[g % group_slots]; }

  // Reads group g's variables from the work files, in order, until one of
  // them stops; the variables after a stop are never reached. Reading has no
  // other effect: a stop is reported when the run reaches its step. Each
  // variable read has its classical analysis at once, while its design is
  // still in the processor's cache.
  bool reading = true;
  void read(int g) {
    VariableGroup& s = slot(g);
    s.count = std::min(group_size, ncol - g * group_size);
    s.analysed = 0;
    for (int k = 0; k < s.count && reading; ++k) {
      const Design& before =
          k > 0 ? s.design[k - 1] : g > 0 ? slot(g - 1).design[group_size - 1] : p.before_first;
      Written written = p.written;
      written.column = g * group_size + k + 1;
      if (written.logs != nullptr) written.preformatted[1] = &s.logs[k];
      load_variable(p.anov, p.anovln, before, s.design[k], s.loaded[k], written);
      reading = s.loaded[k].stop == Loaded::Stop::none;
      if (reading) {
        s.analysed = k + 1;
        classical(s, k);
      }
    }
  }

  // The logarithms' lines written for group g's variables, formatted before
  // its reading (the values' lines are formatted as they are read).
  void preformat_logs(int g) {
    VariableGroup& s = slot(g);
    const int count = std::min(group_size, ncol - g * group_size);
    for (int k = 0; k < count && p.written.logs != nullptr; ++k) format_one(s, g, k);
  }

  // The same, shared by both threads: each formats the variables it claims
  // next until none is left, so the one that is done first with its own
  // share takes more of them.
  PartClaims claims{};
  void share(int g) { claims.reset(std::min(group_size, ncol - g * group_size)); }
  void format_shared(int g) {
    VariableGroup& s = slot(g);
    if (p.written.logs == nullptr) return;
    for (int k; claims.claim(k);) format_one(s, g, k);
  }

  void format_one(VariableGroup& s, int g, int k) {
    format_written(*p.written.logs, g * group_size + k + 1, nsample, s.logs[k]);
  }

  // The classical analysis of a variable into its record.
  void classical(VariableGroup& s, int k) {
    anova(s.design[k], s.anova[k]);
    classical_figures(s.anova[k], s.design[k], cf, s.result[k].classical);
  }

  // The robust analysis of group g's variables into their records, side by
  // side; it starts from the classical one's results.
  void robust(int g) {
    VariableGroup& s = slot(g);
    if (s.analysed == 0) return;
    const Design* d[group_size];
    Anova* r[group_size];
    RobustWork* w[group_size];
    for (int k = 0; k < s.analysed; ++k) {
      d[k] = &s.design[k];
      r[k] = &s.anova[k];
      w[k] = &p.work[k];
    }
    rivada_lanes(d, r, w, s.analysed, p.lanes);
    for (int k = 0; k < s.analysed; ++k) robust_figures(*r[k], *w[k], cf, s.result[k].robust);
    for (int k = 0; k < s.analysed; ++k) {
      if (p.details) robust_detail(s.design[k], s.anova[k], s.result[k].robust, s.result[k].detail);
      no_ufactors(s.result[k].detail);
    }
    if (p.robust_logs) robust_of_logs(s);
  }

  // The robust analysis of the natural logarithms of the group's variables
  // whose values are all above zero, side by side, from the classical
  // analysis of the same logarithms: their robust uncertainty factors.
  void robust_of_logs(VariableGroup& s) {
    const Design* d[group_size];
    Anova* r[group_size];
    RobustWork* w[group_size];
    int of[group_size];
    int n = 0;
    for (int k = 0; k < s.analysed; ++k) {
      if (s.result[k].classical.nonpositive_values != 0) continue;
      const Design& from = s.design[k];
      Design& to = p.log_design[n];
      to.nlabs = from.nlabs;
      to.nbatch = from.nbatch;
      to.nreps = from.nreps;
      for (int i = 1; i <= from.nlabs; ++i)
        for (int j = 1; j <= from.nbatch; ++j)
          for (int l = 1; l <= from.nreps; ++l) to.data[i][j][l] = from.dataln[i][j][l];
      anova(to, p.log_anova[n]);
      d[n] = &to;
      r[n] = &p.log_anova[n];
      w[n] = &p.work[n];
      of[n] = k;
      ++n;
    }
    if (n == 0) return;
    rivada_lanes(d, r, w, n, p.lanes);
    for (int m = 0; m < n; ++m) {
      RobustResult logs;
      robust_figures(*r[m], *w[m], cf, logs);
      robust_ufactors(logs, cf, s.result[of[m]].detail);
    }
  }

  // Writes group g's variables, in the order of the run; a stop met in
  // reading ends the run at its step.
  void write(int g) {
    VariableGroup& s = slot(g);
    for (int k = 0; k < s.count; ++k) {
      const Design& d = s.design[k];
      const Loaded& l = s.loaded[k];
      // 1-3. The name.
      if (l.stop == Loaded::Stop::name) fail_at_end(*l.file);
      VariableResult& v = s.result[k];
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

      // 8-9. The record both analyses filled, then their blocks.
      if (p.hook) p.hook(d, v);
      classical_block(v, p.results, p.own);
      robust_title(p.results, p.own);
      robust_block(v, p.results, p.own, p.chart);

      // 10-11. The closing line, then the variable's files. The combined
      //        file goes to disk with each variable, so that a write that
      //        fails is seen before the next variable is written.
      put_line(p.results, asterisks);
      flush(p.results);
      close_out(p.own);
      close_out(p.chart);
    }
  }
};

}  // namespace

void variable_loop(Phase2& p, WorkerPool& pool, int nsample, int ncol, float cf, float cl) {
  open_in(p.control, control_name);
  // Before the first variable every slot holds zero: before_first, which
  // is never written. A group's designs are read whole before they are
  // analysed: they need only their shape.
  for (VariableGroup& s : p.group)
    for (Design& d : s.design) shape_design(d, nsample);
  open_in(p.anov, anov_name);
  open_in(p.anovln, anovln_name);
  open_out(p.results, results_name);

  // The second core makes the robust analyses of group g, while the main
  // thread writes group g - 1, then reads group g + 1 (and makes its
  // classical analyses) into the slot that held it; then both format the
  // logarithms' lines of group g + 2 into group g's slot.
  Loop loop{p, nsample, ncol, cf, cl};
  const int groups = (ncol + group_size - 1) / group_size;
  TaskGroup analyst(pool);
  if (groups >= 2) analyst.start([&loop] { loop.preformat_logs(1); });
  if (groups >= 1) {
    loop.preformat_logs(0);
    loop.read(0);
  }
  analyst.wait();
  for (int g = 0; g < groups; ++g) {
    if (g + 2 < groups) loop.share(g + 2);
    analyst.start([&loop, g, groups] {
      loop.robust(g);
      if (g + 2 < groups) loop.format_shared(g + 2);
    });
    if (g > 0) loop.write(g - 1);
    if (g + 1 < groups) loop.read(g + 1);
    if (g + 2 < groups) loop.format_shared(g + 2);
    analyst.wait();
  }
  if (groups >= 1) loop.write(groups - 1);

  close_in(p.anov);
  close_in(p.anovln);
  close_out(p.results);
  close_in(p.control);
}

}  // namespace velmaro
