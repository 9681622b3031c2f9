// The command line's table reader: the shape of the table (tables/shape.cpp),
// its data rows (tables/read_rows.cpp), then the variables, the sites and
// their positions, the cells that are not values, and the measurement table.
#include "tables/read_table.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "record/capacities.h"
#include "tables/designs.h"
#include "tables/read_parts.h"

namespace velmaro {

void read_table(std::string_view bytes, const TableChoices& choice, TableRead& out, WorkerPool* pool) {
  out = TableRead{};
  // 1. to 7. The text in UTF-8, the header and its separator, the decimal
  //    mark, a units row, the layout, and the columns of each role.
  TableShape shape;
  if (!find_shape(bytes, choice, shape, out)) return;
  const std::vector<std::string>& titles = shape.titles;
  const std::size_t raw_columns = titles.size();
  const std::vector<int>& position = shape.position;
  const std::vector<std::string>& wide_name = shape.wide_name;
  const int site = shape.site;
  const int sample = shape.sample;
  const int analysis = shape.analysis;
  const Layout layout = out.layout;
  const RowPlan& plan = shape.plan;
  const std::vector<int>& cand_of = shape.cand_of;
  const char decimal = out.decimal;

  // 8. Every data row: its site (sample, analysis) and its candidates'
  //    values. A large table of no quotes is read in two parts at once.
  RowPart parts[2];
  read_rows(shape.data, shape.data_line, plan, choice.two_part_size, parts, pool);
  if (parts[0].unclosed) {
    out.line = parts[0].unclosed_line;
    return fail_with(out, TableFault::unclosed_quote);
  }
  RowPart& p0 = parts[0];
  out.empty_rows += p0.empty_rows;
  const std::size_t nrows = p0.line.size();
  if (nrows == 0) return fail_with(out, TableFault::no_data_rows);

  // 9. The variables: a column of no value and no limit is text, passed
  //    over; --variables picks and orders them, by name as written or in
  //    any case. Per variable its candidate at each position.
  // Places on a grid of 5 samples x 5 analyses, (j - 1) 5 + k - 1.
  struct Variable {
    std::string name;
    std::array<int, 25> cand;
  };
  const auto every = [](int c) {
    std::array<int, 25> a;
    a.fill(c);
    return a;
  };
  std::vector<Variable> vars;
  if (layout == Layout::wide) {
    for (std::size_t c = 0; c < raw_columns; ++c) {
      if (cand_of[c] < 0) continue;
      const std::string name = wide_name[c].empty() ? (choice.name.empty() ? "value" : choice.name) : wide_name[c];
      auto it = std::find_if(vars.begin(), vars.end(),
                             [&](const Variable& v) { return normal_title(v.name) == normal_title(name); });
      if (it == vars.end()) {
        vars.push_back({name, every(-1)});
        it = vars.end() - 1;
      }
      int& slot = it->cand[static_cast<std::size_t>(position[c] - 1)];
      if (slot >= 0)
        return fail_with(out, TableFault::wide_positions, name,
                         {titles[static_cast<std::size_t>(plan.cands[static_cast<std::size_t>(slot)])], titles[c]});
      slot = cand_of[c];
    }
  } else {
    for (std::size_t k = 0; k < plan.cands.size(); ++k) {
      if (choice.variables.empty() && !p0.has_value[k] && !p0.has_limit[k]) continue;
      const int c = static_cast<int>(k);
      vars.push_back({titles[static_cast<std::size_t>(plan.cands[k])], every(c)});
    }
  }
  if (!choice.variables.empty()) {
    std::vector<Variable> picked;
    for (const std::string& want : choice.variables) {
      auto it = std::find_if(vars.begin(), vars.end(),
                             [&](const Variable& v) { return trim_blanks(v.name) == trim_blanks(want); });
      if (it == vars.end())
        it = std::find_if(vars.begin(), vars.end(),
                          [&](const Variable& v) { return normal_title(v.name) == normal_title(want); });
      if (it == vars.end()) {
        std::vector<std::string> names;
        for (const Variable& v : vars) names.push_back(v.name);
        return fail_with(out, TableFault::variable_not_found, want, names);
      }
      picked.push_back(*it);
    }
    vars = std::move(picked);
  }
  std::vector<bool> used(raw_columns, false);
  used[static_cast<std::size_t>(site)] = true;
  if (layout == Layout::long_rows) {
    used[static_cast<std::size_t>(sample)] = true;
    used[static_cast<std::size_t>(analysis)] = true;
  }
  std::vector<bool> cand_used(plan.cands.size(), false);
  for (const Variable& v : vars)
    for (const int k : v.cand) {
      if (k < 0) continue;
      cand_used[static_cast<std::size_t>(k)] = true;
      used[static_cast<std::size_t>(plan.cands[static_cast<std::size_t>(k)])] = true;
    }
  for (std::size_t c = 0; c < raw_columns - static_cast<std::size_t>(out.empty_columns); ++c)
    if (!used[c]) out.passed_over.push_back(titles[c]);
  if (vars.empty()) return fail_with(out, TableFault::no_variables, {}, titles);
  if (vars.size() > static_cast<std::size_t>(max_variables)) {
    out.count = static_cast<long>(vars.size());
    return fail_with(out, TableFault::too_many_variables);
  }
  for (const Variable& v : vars) out.names.push_back(v.name);

  // 10. The cells that are not values, of the variables and the site.
  std::vector<BadRef> bad;
  for (const BadRef& b : p0.bad)
    if (cand_used[static_cast<std::size_t>(b.cand)]) bad.push_back(b);
  for (std::size_t r = 0; r < nrows; ++r)
    if (p0.site[r].empty()) bad.push_back({static_cast<std::uint32_t>(r), -1, {}});

  // 11. Where each site's four values stand: the row of each position.
  std::vector<std::uint32_t> rows;
  if (layout == Layout::stacked) {
    if (nrows % 4 != 0) {
      out.count = static_cast<long>(nrows);
      return fail_with(out, TableFault::row_count);
    }
    for (std::size_t r = 0; r < nrows; r += 4) {
      const std::string_view s = p0.site[r];
      bool same = true;
      for (std::size_t k = 1; k < 4; ++k) same = same && same_site(p0.site[r + k], s);
      if (!same && bad.empty()) {
        out.line = p0.line[r];
        std::vector<std::string> names;
        for (std::size_t k = 0; k < 4; ++k) {
          names.emplace_back(p0.site[r + k]);
          out.lines.push_back(p0.line[r + k]);
        }
        out.count = static_cast<long>(r / 4 + 1);
        return fail_with(out, TableFault::site_names, std::string(s), names);
      }
      out.sites.emplace_back(s);
      for (std::size_t k = 0; k < 4; ++k) rows.push_back(static_cast<std::uint32_t>(r + k));
    }
  } else if (layout == Layout::wide) {
    // The grid: as many samples and analyses as the titles number.
    out.samples = 2;
    out.analyses = 2;
    for (const Variable& v : vars)
      for (std::size_t g = 0; g < 25; ++g)
        if (v.cand[g] >= 0) {
          out.samples = std::max(out.samples, static_cast<int>(g / 5) + 1);
          out.analyses = std::max(out.analyses, static_cast<int>(g % 5) + 1);
        }
    const std::size_t n = static_cast<std::size_t>(out.positions());
    for (std::size_t r = 0; r < nrows; ++r) {
      out.sites.emplace_back(p0.site[r]);
      for (std::size_t k = 0; k < n; ++k) rows.push_back(static_cast<std::uint32_t>(r));
    }
  } else {
    // The labels of the sample and of the analysis column: 2 to 5 each,
    // in their order.
    std::vector<std::string> labels[2];
    const std::vector<std::string_view>* of[2] = {&p0.sample, &p0.analysis};
    const int cols[2] = {sample, analysis};
    for (int k = 0; k < 2; ++k) {
      std::vector<std::string> distinct;
      for (const std::string_view t : *of[k]) {
        if (std::find(distinct.begin(), distinct.end(), t) == distinct.end()) {
          distinct.emplace_back(t);
          if (distinct.size() > 20) break;
        }
      }
      bool empty_label = false;
      for (const std::string& d : distinct) empty_label = empty_label || d.empty();
      if (distinct.size() < 2 || distinct.size() > 5 || empty_label)
        return fail_with(out, TableFault::labels, titles[static_cast<std::size_t>(cols[k])], distinct);
      std::stable_sort(distinct.begin(), distinct.end(), label_before);
      labels[k] = std::move(distinct);
    }
    out.samples = static_cast<int>(labels[0].size());
    out.analyses = static_cast<int>(labels[1].size());
    const std::size_t n = static_cast<std::size_t>(out.positions());
    const auto rank = [](const std::vector<std::string>& l, std::string_view t) {
      std::size_t m = 0;
      while (m + 1 < l.size() && l[m] != t) ++m;
      return m;
    };
    std::unordered_map<std::string_view, std::size_t> index;
    std::vector<std::array<int, 25>> held;
    for (std::size_t r = 0; r < nrows; ++r) {
      auto [it, fresh] = index.try_emplace(p0.site[r], out.sites.size());
      if (fresh) {
        out.sites.emplace_back(p0.site[r]);
        held.emplace_back();
        held.back().fill(0);
        for (std::size_t k = 0; k < n; ++k) rows.push_back(no_place);
      }
      const std::size_t p = rank(labels[0], p0.sample[r]) * labels[1].size() + rank(labels[1], p0.analysis[r]);
      ++held[it->second][p];
      rows[it->second * n + p] = static_cast<std::uint32_t>(r);
    }
    // A position of a site given twice is refused; one not given holds no
    // value of any variable.
    if (bad.empty()) {
      long wrong = 0;
      std::size_t first_wrong = 0;
      for (std::size_t i = held.size(); i-- > 0;)
        if (*std::max_element(held[i].begin(), held[i].end()) > 1) {
          ++wrong;
          first_wrong = i;
        }
      if (wrong > 0) {
        for (std::size_t p = 0; p < n; ++p) out.lines.push_back(held[first_wrong][p]);
        out.count = wrong;
        return fail_with(out, TableFault::site_rows, out.sites[first_wrong]);
      }
    }
  }
  if (out.sites.size() > static_cast<std::size_t>(nd)) {
    out.count = static_cast<long>(out.sites.size());
    return fail_with(out, TableFault::too_many_sites);
  }

  // 12. Every cell that is not a value named, in the order of the file.
  if (!bad.empty()) {
    std::stable_sort(bad.begin(), bad.end(), [&](const BadRef& a, const BadRef& b) {
      if (a.row != b.row) return a.row < b.row;
      const int ca = a.cand < 0 ? site : plan.cands[static_cast<std::size_t>(a.cand)];
      const int cb = b.cand < 0 ? site : plan.cands[static_cast<std::size_t>(b.cand)];
      return ca < cb;
    });
    for (const BadRef& b : bad) {
      const int c = b.cand < 0 ? site : plan.cands[static_cast<std::size_t>(b.cand)];
      out.bad.push_back({why_bad(b.text, decimal), p0.line[b.row], titles[static_cast<std::size_t>(c)], std::string(b.text)});
    }
    out.count = static_cast<long>(out.bad.size());
    return fail_with(out, TableFault::bad_cells);
  }

  // 13. The measurement table: the candidates' values row by row, and
  //    where each site's, variable's and position's value stands.
  out.stride = plan.cands.size();
  out.rows = std::move(rows);
  for (const Variable& v : vars)
    for (int j = 0; j < out.samples; ++j)
      for (int k = 0; k < out.analyses; ++k) {
        const int c = v.cand[static_cast<std::size_t>(j * 5 + k)];
        out.cands.push_back(c < 0 ? no_place : static_cast<std::uint32_t>(c));
      }
  out.values = std::move(p0.values);

  // 14. Each variable's design.
  find_designs(out, p0.line);
}

}  // namespace velmaro
