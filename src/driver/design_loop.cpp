/*
 * Analyses a table one variable at a time, each in the design its values make, and writes its
 * reports. Balanced and extended designs are packed into single-precision arrays; other kinds go
 * into a table of sites in double precision. Both routes fill the same VariableResult, which
 * passes through the hook before the report blocks are written. The work space is refilled for
 * each variable, so the pointers handed to the hook show that variable's data only until the next
 * one is taken.
 */
#include "driver/design_loop.h"

#include <cmath>
#include <cstring>

#include "classical/anova.h"
#include "classical/general.h"
#include "classical/general_record.h"
#include "platform/fmath.h"
#include "report/blocks.h"
#include "report/result_lines.h"
#include "robust/general.h"
#include "robust/general_record.h"
#include "robust/outliers.h"
#include "robust/rivada.h"
#include "text/lines.h"

namespace velmaro {

namespace {

constexpr double nan = __builtin_nan("");


// The values of site i, sample j (from 1) that exist, in analysis order.
int sample_values(const TableRead& t, std::size_t i, std::size_t v, int j, float* out) {
  // Absent analyses are skipped and the rest close up: 3.1, absent, 3.4 gives out = {3.1, 3.4} and
  // returns 2. A sample with no values returns 0, which the callers use to pass over it. The room
  // at out must hold t.analyses floats.
  int n = 0;
  for (int k = 1; k <= t.analyses; ++k) {
    const float x = t.value_at(i, v, j, k);
    if (!is_absent(x)) out[n++] = x;
  }
  return n;
}

}  // namespace

void design_arrays(const TableRead& t, std::size_t v, Design& d) {
  const VariableDesign& vd = t.designs[v];
  // The shape is set before any element is written, from the variable's own counts, which can be
  // smaller than the table's.
  d.set_shape(static_cast<int>(vd.used.size()), vd.samples, vd.analyses);
  float x[5];
  for (int i = 1; i <= d.nlabs(); ++i) {
    const std::size_t site = vd.used[static_cast<std::size_t>(i - 1)];
    // jj counts only the samples that hold values, so a site with values in samples 1 and 3 of the
    // table fills samples 1 and 2 of the design.
    int jj = 0;
    for (int j = 1; j <= t.samples; ++j) {
      const int n = sample_values(t, site, v, j, x);
      if (n == 0) continue;
      ++jj;
      for (int k = 1; k <= n; ++k) {
        d.x(i, jj, k) = x[k - 1];
        d.ln(i, jj, k) = log_f(x[k - 1]);
      }
    }
  }
}

bool general_table(const TableRead& t, std::size_t v, GeneralTable& values, GeneralTable& logs) {
  const VariableDesign& vd = t.designs[v];
  values.clear();
  logs.clear();
  bool positive = true;
  float x[5];
  for (const std::uint32_t site : vd.used) {
    GeneralSite s;
    // The used sites are indexed from 0 in the table, while the general table numbers them from 1.
    s.site = static_cast<int>(site) + 1;
    int jj = 0;
    // Samples are taken until two with values are found; a sample without values uses up neither
    // place.
    for (int j = 1; j <= t.samples && jj < 2; ++j) {
      const int n = sample_values(t, site, v, j, x);
      if (n == 0) continue;
      s.r[jj] = n;
      for (int k = 0; k < n && k < 2; ++k) {
        s.y[jj][k] = static_cast<double>(x[k]);
        // One value at zero or below, at any site, clears this for the whole variable. The loop
        // still goes on, because values must be complete even when no logarithms can be taken.
        positive = positive && x[k] > 0.0f;
      }
      ++jj;
    }
    values.push_back(s);
  }
  if (!positive) return false;
  // The copy brings over the site numbers and the counts r, so only the values themselves need
  // replacing below.
  logs = values;
  // The natural logarithms in double precision, as the general estimators
  // work (Ramsey and Thompson's log-ratio uncertainty factors).
  for (GeneralSite& s : logs)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < s.r[j]; ++k) s.y[j][k] = std::log(s.y[j][k]);
  return true;
}

namespace {

// Balanced and extended: the program's own single-precision analyses on
// the design arrays, as the variable loop runs them.
void own_analyses(const TableRead& t, std::size_t v, float cf, DesignWork& w, VariableResult& res) {
  // The order matters: the classical figures come first, since the robust analysis starts from
  // anova_of. The same RobustWork then serves the logarithms, so the figures of the values have to
  // be drawn from it before the second rivada call.
  Design& arrays = w.arrays;
  Design& log_arrays = w.log_arrays;
  Anova& anova_of = w.anova_of;
  Anova& log_anova = w.log_anova;
  RobustWork& work = w.work;
  design_arrays(t, v, arrays);
  anova(arrays, anova_of);
  classical_figures(anova_of, arrays, cf, res.classical);
  rivada(arrays, anova_of, work);
  robust_figures(anova_of, work, cf, res.robust);
  robust_detail(arrays, anova_of, res.robust, res.detail);
  // Set first for every variable, then replaced below only when all its values are above zero and
  // a logarithmic analysis can be made.
  no_ufactors(res.detail);
  if (res.classical.nonpositive_values == 0) {
    log_arrays.set_to_logs_of(arrays);
    anova(log_arrays, log_anova);
    rivada(log_arrays, log_anova, work);
    RobustResult logs;
    robust_figures(log_anova, work, cf, logs);
    robust_ufactors(logs, cf, res.detail);
  }
  // For 10 sites with 2 samples of 2 analyses, k1 = k2 = 2 and k3 = 4, with 9, 10 and 20 degrees
  // of freedom, which add up to the 40 values less one.
  const double b = arrays.nbatch();
  const double r = arrays.nreps();
  const double a = arrays.nlabs();
  res.design.k1 = r;
  res.design.k2 = r;
  res.design.k3 = b * r;
  res.design.df_t = a - 1;
  res.design.df_s = a * (b - 1);
  res.design.df_a = a * b * (r - 1);
}

}  // namespace

void design_loop(Phase2& p, DesignWork& w, const TableRead& t, const std::vector<FileStem>& stems,
                 float cf, float cl, const std::vector<double>& analytical_sd, const DesignHook& hook) {
  open_out(p.results, results_name);
  GeneralTable& values = w.values;
  GeneralTable& logs = w.logs;
  for (std::size_t v = 0; v < t.names.size(); ++v) {
    const VariableDesign& vd = t.designs[v];
    VariableResult res;
    // The field has a fixed width without a terminator: a short name is padded with blanks and a
    // long one is cut at the field's size.
    std::memset(res.field, ' ', sizeof res.field);
    std::memcpy(res.field, t.names[v].data(), std::min(t.names[v].size(), sizeof res.field));
    res.sites = static_cast<int>(vd.used.size());
    res.cf = cf;
    res.cl = cl;
    DesignFacts& facts = res.design;
    facts.kind = vd.kind;
    facts.samples = vd.samples;
    facts.analyses = vd.analyses;
    facts.whole = false;
    facts.sites_in_table = static_cast<int>(t.sites.size());
    facts.sites_used = res.sites;
    facts.values_used = vd.values_used;
    facts.mixed = vd.fewest != vd.most;
    for (const std::uint32_t i : vd.left_out) facts.left_out.push_back(t.sites[i]);

    // The variable's two output files and their header lines.
    const FileStem& s = stems[v];
    const std::string stem(s.text, static_cast<std::size_t>(s.length));
    open_out(p.own, stem + "X.TXT");
    open_out(p.chart, stem + "P.DAT");
    header_lines(p.results, res);
    header_lines(p.own, res);

    DesignInput in;
    in.design = &vd;
    if (vd.kind == DesignKind::balanced || vd.kind == DesignKind::extended) {
      own_analyses(t, v, cf, w, res);
      in.arrays = &w.arrays;
    } else {
      // Unbalanced designs and duplicate samples alone: the general
      // estimators, on the values and on their logarithms.
      const bool positive = general_table(t, v, values, logs);
      // An analytical standard deviation is passed on only for duplicates; for every other general
      // design NaN stands for none, even if one was given.
      const double asd = vd.kind == DesignKind::duplicates ? analytical_sd[v] : nan;
      in.values = &values;
      // A null pointer tells the hook that no logarithms exist; the table itself is then empty.
      in.logs = positive ? &logs : nullptr;
      in.analytical_sd = asd;
      in.classical = classical_general(values, asd);
      GeneralFigures classical_logs;
      // The analytical standard deviation is in the units of the values, so the logarithms are
      // analysed without it.
      if (positive) classical_logs = classical_general(logs, nan);
      classical_record(in.classical, positive ? &classical_logs : nullptr, cf, res.classical);
      long nonpositive = 0;
      for (const GeneralSite& g : values)
        for (int j = 0; j < 2; ++j)
          for (int k = 0; k < g.r[j]; ++k) nonpositive += g.y[j][k] > 0.0 ? 0 : 1;
      res.classical.nonpositive_values = static_cast<int>(nonpositive);
      // The logarithms have the same sites and counts as the values, so these coefficients serve
      // both robust records.
      const double k[3] = {in.classical.k1, in.classical.k2, in.classical.k3};
      const GeneralFigures robust = robust_general(values, asd);
      robust_record(robust, k, cf, res.robust);
      no_ufactors(res.detail);
      if (positive) {
        RobustResult of_logs;
        robust_record(robust_general(logs, nan), k, cf, of_logs);
        robust_ufactors(of_logs, cf, res.detail);
      }
      facts.general = true;
      facts.k1 = in.classical.k1;
      facts.k2 = in.classical.k2;
      facts.k3 = in.classical.k3;
      facts.df_t = in.classical.df_t;
      facts.df_s = in.classical.df_s;
      facts.df_a = in.classical.df_a;
      facts.parts_told_apart = in.classical.parts_told_apart;
      if (vd.kind == DesignKind::duplicates && !std::isnan(asd)) facts.analytical_sd = asd;
    }

    // The record both analyses filled, then their blocks.
    if (hook) hook(in, res);
    classical_block(res, p.results, p.own);
    robust_title(p.results, p.own);
    robust_block(res, p.results, p.own, p.chart);
    put_line(p.results, asterisks);
    // The combined file stays open across variables and is flushed after each one, while the
    // variable's own two files are closed so that the next can use the same streams.
    flush(p.results);
    close_out(p.own);
    close_out(p.chart);
  }
  close_out(p.results);
}

}  // namespace velmaro
