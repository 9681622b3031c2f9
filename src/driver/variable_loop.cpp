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
  WorkerPool& pool;
  int nsample, ncol;
  float cf, cl;
  int analysts;

  VariableGroup& slot(int g) { return p.group[g % (analysts + 1)]; }
  TaskGroup* prepared = nullptr;  // a slot's analysed tasks, one group a slot
  TaskGroup& prepared_of(int g) { return prepared[g % (analysts + 1)]; }
  AnalysisWork& work(int g) { return p.analysis[g % analysts]; }
  int count(int g) const { return std::min(group_size, ncol - g * group_size); }

  // Reads group g's variables from the work files, in order, until one of
  // them stops; the variables after a stop are never reached. Reading has no
  // other effect: a stop is reported when the run reaches its step.
  bool reading = true;
  // With a worker to spare and the first phase's digests, each file's part
  // of the group is read at once: the values' here, the logarithms' by the
  // worker; joined, they stop where reading them in turn would.
  bool in_parts = false;
  void read(int g) {
    VariableGroup& s = slot(g);
    s.count = count(g);
    s.analysed = 0;
    if (in_parts && reading) read_parts(g);
    for (int k = 0; k < s.count && reading; ++k) {
      if (!in_parts) load_variable(p.anov, p.anovln, before(g, k), s.design[k], s.loaded[k], written(g, k));
      reading = s.loaded[k].stop == Loaded::Stop::none;
      if (reading) {
        s.analysed = k + 1;
        if (classical_in_reading) classical(s, k);
      }
    }
  }

  // What variable k of group g keeps from the variable before it, and how
  // its lines were written.
  const Design& before(int g, int k) {
    return k > 0 ? slot(g).design[k - 1] : g > 0 ? slot(g - 1).design[group_size - 1] : p.before_first;
  }
  Written written(int g, int k) const {
    Written w = p.written;
    w.column = g * group_size + k + 1;
    return w;
  }

  // Group g's variables into their slot's loaded records, each file's part
  // up to its first stop.
  void read_parts(int g) {
    VariableGroup& s = slot(g);
    LoadedPart values[group_size];
    LoadedPart logs[group_size];
    TaskGroup reader(pool);
    reader.start([this, g, &s, &logs] {
      for (int k = 0; k < s.count; ++k) {
        load_part(p.anovln, true, before(g, k), s.design[k], nullptr, logs[k], written(g, k), nullptr);
        if (logs[k].stop != Loaded::Stop::none) break;
      }
    });
    for (int k = 0; k < s.count; ++k) {
      load_part(p.anov, false, before(g, k), s.design[k], s.loaded[k].field, values[k], written(g, k),
                s.loaded[k].block);
      if (values[k].stop != Loaded::Stop::none) break;
    }
    reader.wait();
    for (int k = 0; k < s.count; ++k) join_parts(values[k], logs[k], p.anov, p.anovln, s.loaded[k]);
  }

  // The classical analysis of a variable into its record. With one
  // analyst it is made as the variable is read, while its design is still
  // in this processor's cache; with more, the reading thread is the one
  // that holds the others up, and the analyst makes it.
  bool classical_in_reading = true;
  void classical(VariableGroup& s, int k) {
    anova(s.design[k], s.anova[k]);
    classical_figures(s.anova[k], s.design[k], cf, s.result[k].classical);
  }

  // Both analyses of group g's variables into their records: the classical
  // one of each variable (unless made in the reading), then the robust one
  // side by side, which starts from the classical one's results.
  void analyse(int g) {
    VariableGroup& s = slot(g);
    if (s.analysed == 0) return;
    for (int k = 0; k < s.analysed && !classical_in_reading; ++k) classical(s, k);
    AnalysisWork& x = work(g);
    const Design* d[group_size];
    Anova* r[group_size];
    RobustWork* w[group_size];
    for (int k = 0; k < s.analysed; ++k) {
      d[k] = &s.design[k];
      r[k] = &s.anova[k];
      w[k] = &x.work[k];
    }
    rivada_lanes(d, r, w, s.analysed, x.lanes);
    for (int k = 0; k < s.analysed; ++k) robust_figures(*r[k], *w[k], cf, s.result[k].robust);
    for (int k = 0; k < s.analysed; ++k) {
      if (p.details) robust_detail(s.design[k], s.anova[k], s.result[k].robust, s.result[k].detail);
      no_ufactors(s.result[k].detail);
    }
    if (p.robust_logs) robust_of_logs(s, x);
  }

  // Once group g is analysed: its records made ready for the later outputs
  // (Phase2::analysed), a task a variable, given after the analysis the
  // thread that writes has just given, so that a worker free by then takes
  // them, and this thread the rest when it writes the group. The group's
  // slot stays as it is until its writing, which waits for them first.
  void prepare(int g) {
    VariableGroup& s = slot(g);
    for (int k = 0; k < s.analysed && p.analysed; ++k)
      prepared_of(g).start([this, &s, k] { p.analysed(s.design[k], s.result[k]); });
  }

  // The robust analysis of the natural logarithms of the group's variables
  // whose values are all above zero, side by side, from the classical
  // analysis of the same logarithms: their robust uncertainty factors.
  void robust_of_logs(VariableGroup& s, AnalysisWork& x) {
    const Design* d[group_size];
    Anova* r[group_size];
    RobustWork* w[group_size];
    int of[group_size];
    int n = 0;
    for (int k = 0; k < s.analysed; ++k) {
      if (s.result[k].classical.nonpositive_values != 0) continue;
      const Design& from = s.design[k];
      Design& to = x.log_design[n];
      to.set_to_logs_of(from);
      anova(to, x.log_anova[n]);
      d[n] = &to;
      r[n] = &x.log_anova[n];
      w[n] = &x.work[n];
      of[n] = k;
      ++n;
    }
    if (n == 0) return;
    rivada_lanes(d, r, w, n, x.lanes);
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
    prepared_of(g).wait();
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

int analysts_for(int workers, int most) { return std::max(1, std::min({most, max_analysts, workers / 2})); }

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

  // Group g is read into its slot, analysed by a worker while the groups
  // after it are read, and written once the analyses of the `analysts`
  // groups before it are under way: its slot then takes the next group
  // read.
  Loop loop{p, pool, nsample, ncol, cf, cl, analysts_for(pool.workers(), p.most_analysts)};
  loop.classical_in_reading = loop.analysts == 1;
  loop.in_parts = p.written.digests != nullptr && pool.threads() > loop.analysts;
  const int groups = (ncol + group_size - 1) / group_size;
  const int lag = loop.analysts;
  // The loop's tasks, declared after it: waited for before it goes, however
  // the run ends. Each slot's analysed tasks, then the analysts'.
  static_assert(group_slots == 5, "a task group for each slot");
  TaskGroup prepared[group_slots] = {TaskGroup(pool), TaskGroup(pool), TaskGroup(pool), TaskGroup(pool),
                                     TaskGroup(pool)};
  loop.prepared = prepared;
  static_assert(max_analysts == 4, "a task group for each analyst");
  TaskGroup analysis[max_analysts] = {TaskGroup(pool), TaskGroup(pool), TaskGroup(pool), TaskGroup(pool)};
  for (int g = 0; g < groups; ++g) {
    // 1. Group g's reading. 2. The analyst of group g - lag is free once it
    //    is done: it takes group g, and this thread writes group g - lag.
    loop.read(g);
    TaskGroup& analyst = analysis[g % lag];
    analyst.wait();
    analyst.start([&loop, g] { loop.analyse(g); });
    if (g >= lag) {
      loop.prepare(g - lag);
      loop.write(g - lag);
    }
  }
  for (int g = std::max(0, groups - lag); g < groups; ++g) {
    analysis[g % lag].wait();
    loop.prepare(g);
    loop.write(g);
  }

  close_in(p.anov);
  close_in(p.anovln);
  close_out(p.results);
  close_in(p.control);
}

}  // namespace velmaro
