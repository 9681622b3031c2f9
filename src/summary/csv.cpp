#include <string>

#include "summary/columns.h"
#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

namespace velmaro {

namespace {

// A float cell: its shortest text; not a number is an empty cell.
void float_cell(std::string& out, float x) {
  char text[shortest_float_width];
  const int n = shortest(text, x);
  if (std::string_view(text, static_cast<std::size_t>(n)) != "nan") out.append(text, static_cast<std::size_t>(n));
}

// The intervals are worked in double precision with the system's
// mathematical library, whose last bits differ between Linux and Windows:
// given to single precision, like every other figure, they read the same
// on every build.
void double_cell(std::string& out, double x) { float_cell(out, static_cast<float>(x)); }

}  // namespace

std::string summary_csv(const TableSummary& s) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  std::string out;
  out.reserve(1024 + s.results.size() * 1024);

  // 1. The header row.
  out += "variable,sites,k,confidence_pct";
  for (const FloatColumn& c : classical_columns) (out += ',') += c.name;
  for (const FloatColumn& c : robust_columns) (out += ',') += c.name;
  for (const DoubleColumn& c : robust_factor_columns) (out += ',') += c.name;
  for (const std::string_view c : outlier_count_columns) (out += ',') += c;
  out += ",fit_for_purpose";
  for (const DoubleColumn& c : interval_columns) (out += ',') += c.name;
  for (const DoubleColumn& c : bootstrap_columns) (out += ',') += c.name;
  out += ",bootstrap_replicates,bootstrap_seed,notes";
  // The design's columns, after every other (readers of the columns
  // before them are not disturbed).
  out += ",design,sites_used,values_used,k1,k2,k3\n";

  // 2. One row a variable.
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    const VariableResult& v = s.results[i];
    out += csv_name(variable_name(s, i));
    (out += ',') += std::to_string(v.sites);
    out += ',';
    float_cell(out, v.cf);
    out += ',';
    float_cell(out, v.cl);
    for (const FloatColumn& c : classical_columns) float_cell(out += ',', c.get(v));
    for (const FloatColumn& c : robust_columns) float_cell(out += ',', c.get(v));
    // The robust factors and the outliers: empty cells where they were not
    // computed.
    for (const DoubleColumn& c : robust_factor_columns) {
      out += ',';
      if (v.detail.ufactor_computed) double_cell(out, c.get(v));
    }
    for (int level = 0; level < 3; ++level) {
      out += ',';
      if (v.detail.computed) out += std::to_string(v.detail.outlier_count[level]);
    }
    (out += ',') += fitness_text(fitness(v, s.fit_share));
    // 3. Intervals: empty cells where they were not computed.
    for (const DoubleColumn& c : interval_columns) {
      out += ',';
      if (v.intervals.computed) double_cell(out, c.get(v));
    }
    const bool bootstrap = v.bootstrap.replicates > 0;
    for (const DoubleColumn& c : bootstrap_columns) {
      out += ',';
      if (bootstrap) double_cell(out, c.get(v));
    }
    out += ',';
    if (bootstrap) out += std::to_string(v.bootstrap.replicates);
    out += ',';
    if (bootstrap) out += std::to_string(v.bootstrap.seed);
    // 4. The notes, joined by "; ".
    std::string joined;
    std::vector<std::string> all = notes(v);
    all.insert(all.end(), s.table_notes.begin(), s.table_notes.end());
    for (const std::string& note : all) {
      if (!joined.empty()) joined += "; ";
      joined += note;
    }
    (out += ',') += csv_field(joined);
    (out += ',') += design_name(v.design);
    (out += ',') += integer_text(v.design.sites_used);
    (out += ',') += integer_text(v.design.values_used);
    double_cell(out += ',', v.design.k1);
    double_cell(out += ',', v.design.k2);
    double_cell(out += ',', v.design.k3);
    out += '\n';
  }
  return out;
}

}  // namespace velmaro
