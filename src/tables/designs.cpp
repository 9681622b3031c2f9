#include "tables/designs.h"

#include "record/capacities.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velmaro {

void sample_counts(const TableRead& t, std::size_t site, std::size_t v, int* r) {
  for (int j = 1; j <= t.samples; ++j) {
    int n = 0;
    for (int k = 1; k <= t.analyses; ++k) n += is_absent(t.value_at(site, v, j, k)) ? 0 : 1;
    r[j - 1] = n;
  }
}

namespace {

// Refuses the table for variable v: the sites `differ` (at most 20 named).
void refuse(TableRead& t, std::size_t v, const std::vector<std::uint32_t>& differ, long total,
            const std::vector<long>& row_lines, std::pair<int, int> common = {0, 0}) {
  t.fault = TableFault::design;
  t.shape_samples = common.first;
  t.shape_analyses = common.second;
  t.subject = t.names[v];
  t.found.clear();
  t.lines.clear();
  for (std::size_t k = 0; k < differ.size() && k < 20; ++k) {
    const std::size_t i = differ[k];
    t.found.push_back(t.sites[i]);
    // The line of the site's first row that stands in the table.
    long line = 0;
    const std::size_t n = static_cast<std::size_t>(t.positions());
    for (std::size_t p = 0; p < n && line == 0; ++p) {
      const std::uint32_t row = t.rows[n * i + p];
      if (row != no_place && row < row_lines.size()) line = row_lines[row];
    }
    t.lines.push_back(line);
  }
  t.count = total;
}

}  // namespace

void find_designs(TableRead& t, const std::vector<long>& row_lines) {
  t.designs.assign(t.names.size(), VariableDesign{});
  const std::size_t nsites = t.sites.size();
  std::vector<int> r(static_cast<std::size_t>(t.samples));
  // Per site: samples that hold a value, and their counts of analyses.
  std::vector<std::pair<int, int>> shape(nsites);  // (b, r) with r = -1 for mixed counts
  for (std::size_t v = 0; v < t.names.size(); ++v) {
    VariableDesign& d = t.designs[v];
    bool two_samples = true;  // every used site: two samples of one or two analyses
    bool all_two = true;
    bool all_one = true;
    d.fewest = 1 << 30;
    d.most = 0;
    std::map<std::pair<int, int>, long> shapes;
    for (std::size_t i = 0; i < nsites; ++i) {
      sample_counts(t, i, v, r.data());
      int b = 0;
      int lo = 1 << 30;
      int hi = 0;
      int values = 0;
      for (const int n : r)
        if (n > 0) {
          ++b;
          lo = std::min(lo, n);
          hi = std::max(hi, n);
          values += n;
        }
      if (b < 2) {
        d.left_out.push_back(static_cast<std::uint32_t>(i));
        shape[i] = {b, 0};
        continue;
      }
      d.used.push_back(static_cast<std::uint32_t>(i));
      d.values_used += values;
      d.fewest = std::min(d.fewest, values);
      d.most = std::max(d.most, values);
      two_samples = two_samples && b == 2 && hi <= 2;
      all_two = all_two && lo == 2 && hi == 2;
      all_one = all_one && hi == 1;
      shape[i] = {b, lo == hi ? lo : -1};
      ++shapes[shape[i]];
    }
    if (d.used.size() < 2 && !(d.left_out.empty() && all_two && two_samples)) {
      // Not a whole balanced table (which the single-precision analysis takes at
      // any size):
      // Nothing to compare the sites with: every site named that holds a value.
      refuse(t, v, d.left_out, -static_cast<long>(d.used.size()), row_lines);
      return;
    }
    if (two_samples) {
      d.samples = 2;
      d.analyses = all_two ? 2 : all_one ? 1 : 0;
      d.kind = all_two ? DesignKind::balanced : all_one ? DesignKind::duplicates : DesignKind::unbalanced;
      continue;
    }
    // Every used site alike: the commonest shape (the first in table order
    // among as common ones), if it is one of b samples x r analyses.
    std::pair<int, int> common{0, 0};
    long most = 0;
    for (const std::uint32_t i : d.used)
      if (shapes[shape[i]] > most) {
        most = shapes[shape[i]];
        common = shape[i];
      }
    std::vector<std::uint32_t> differ;
    const bool fits = common.second >= 2 && common.first >= 2;
    for (const std::uint32_t i : d.used)
      if (!fits || shape[i] != common) differ.push_back(i);
    if (!differ.empty()) {
      refuse(t, v, differ, static_cast<long>(differ.size()), row_lines, common);
      return;
    }
    // The robust analysis takes at most level_values residuals a level: its
    // analytical level has one an analysis.
    if (static_cast<long>(d.used.size()) * common.first * common.second > level_values) {
      t.fault = TableFault::design_too_large;
      t.subject = t.names[v];
      t.shape_samples = common.first;
      t.shape_analyses = common.second;
      t.count = static_cast<long>(d.used.size());
      return;
    }
    d.samples = common.first;
    d.analyses = common.second;
    d.kind = d.samples == 2 && d.analyses == 2 ? DesignKind::balanced : DesignKind::extended;
  }
}

}  // namespace velmaro
