// The shape of a table, from its header and first rows: the encoding, the
// separator, the decimal mark, a units row, the layout, and the columns of
// the site, the sample, the analysis and the candidates for the variables.
#include <algorithm>

#include "text/number.h"
#include "tables/read_parts.h"

namespace velmaro {

namespace {

// fail_with, for a function that answers whether it went on.
bool refuse(TableRead& out, TableFault f, std::string subject = {}, std::vector<std::string> found = {}) {
  fail_with(out, f, std::move(subject), std::move(found));
  return false;
}

}  // namespace

bool find_shape(std::string_view bytes, const TableChoices& choice, TableShape& shape, TableRead& out) {
  // 1. The text, in UTF-8.
  Decoded& text = shape.text;
  decode_text(bytes, text);
  out.encoding = text.encoding;
  if (text.bad) return refuse(out, TableFault::bad_encoding);
  const std::string_view all = text.text;

  // 2. The header: the first row with text. The separator is the one of
  //    , ; tab that it holds most often outside quotes.
  RowCursor cur;
  cur.text = all;
  {
    RowCursor probe = cur;
    probe.separator = '\x01';
    Row r;
    for (;;) {
      const RowCursor before = probe;
      if (!next_row(probe, r)) return refuse(out, TableFault::no_header);
      if (!blank_row(r.fields)) {
        cur.pos = before.pos;
        cur.line = before.line;
        break;
      }
    }
  }
  if (choice.separator != 0) {
    out.separator = choice.separator;
  } else {
    const std::string_view head = all.substr(cur.pos);
    const long n[3] = {count_outside_quotes(head, ','), count_outside_quotes(head, ';'),
                       count_outside_quotes(head, '\t')};
    const char seps[3] = {',', ';', '\t'};
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if (n[k] > n[best]) best = k;
    if (n[best] == 0) return refuse(out, TableFault::no_separator);
    for (int k = 0; k < 3; ++k)
      if (k != best && n[k] == n[best])
        return refuse(out, TableFault::two_separators, {},
                         {std::string(1, seps[std::min(k, best)]), std::string(1, seps[std::max(k, best)])});
    out.separator = seps[best];
  }
  cur.separator = out.separator;
  Row row;
  next_row(cur, row);
  shape.titles.assign(row.fields.begin(), row.fields.end());
  const std::vector<std::string>& titles = shape.titles;
  const std::size_t raw_columns = titles.size();
  {
    std::size_t used = raw_columns;
    while (used > 0 && trim_blanks(titles[used - 1]).empty()) --used;
    out.empty_columns = static_cast<long>(raw_columns - used);
  }

  // 3. The first data row (empty rows before it passed over).
  for (;;) {
    const RowCursor before = cur;
    if (!next_row(cur, row)) break;
    if (!blank_row(row.fields)) {
      cur = before;
      break;
    }
    ++out.empty_rows;
  }

  // 4. The decimal mark: a comma when values carry one and none a point.
  //    The first value with a point decides.
  if (choice.decimal != 0) {
    out.decimal = choice.decimal;
  } else {
    RowCursor probe = cur;
    bool point = false;
    bool comma = false;
    while (!point && next_row(probe, row)) {
      for (const std::string_view c : row.fields) {
        const std::string_view t = trim_blanks(c);
        if (t.size() < 3) continue;
        const bool has_point = t.find('.') != std::string_view::npos;
        const bool has_comma = t.find(',') != std::string_view::npos;
        if (has_point == has_comma) continue;
        float v = 0;
        if (has_point) point = to_number(t, v) == NumberStatus::ok;
        else if (!comma) comma = comma_number(t);
        if (point) break;
      }
    }
    out.decimal = comma && !point ? ',' : '.';
  }
  const char decimal = out.decimal;

  // 5. A units row right after the header: text and no value.
  {
    RowCursor probe = cur;
    if (next_row(probe, row)) {
      if (probe.unclosed) {
        out.line = probe.unclosed_line;
        return refuse(out, TableFault::unclosed_quote);
      }
      bool any_value = false;
      for (const std::string_view c : row.fields) {
        float v = 0;
        const std::string_view t = trim_blanks(c);
        any_value = any_value || cell_value(t, decimal, v) || below_limit(t) || grouped(t, ',') || grouped(t, '.');
      }
      if (!any_value) {
        out.units_line = row.line;
        cur = probe;
      }
    }
  }

  // 6. The layout, from the titles unless chosen.
  std::vector<int>& position = shape.position;
  std::vector<std::string>& wide_name = shape.wide_name;
  position.assign(raw_columns, 0);
  wide_name.assign(raw_columns, {});
  bool any_position = false;
  for (std::size_t c = 0; c < raw_columns; ++c) {
    int j = 0;
    int k = 0;
    if (wide_place(titles[c], wide_name[c], j, k)) position[c] = (j - 1) * 5 + k;
    any_position = any_position || position[c] != 0;
  }
  const auto named = [&](const std::string& given, bool (*is)(std::string_view), int& col) -> bool {
    col = given.empty() ? find_by(titles, is) : find_title(titles, given);
    if (col < 0 && !given.empty()) {
      fail_with(out, TableFault::column_not_found, given, titles);
      return false;
    }
    return true;
  };
  int& site = shape.site;
  int& sample = shape.sample;
  int& analysis = shape.analysis;
  if (!named(choice.site, is_site_title, site) || !named(choice.sample, is_sample_title, sample) ||
      !named(choice.analysis, is_analysis_title, analysis))
    return false;
  Layout layout = choice.layout;
  if (layout == Layout::found) {
    const bool long_fits = sample >= 0 && analysis >= 0;
    if (long_fits && any_position) return refuse(out, TableFault::two_layouts);
    layout = long_fits ? Layout::long_rows : any_position ? Layout::wide : Layout::stacked;
  }
  out.layout = layout;

  // 7. The columns of each role, and the candidates for the variables.
  std::vector<bool> candidate(raw_columns, false);
  if (layout == Layout::stacked) {
    if (site < 0) {
      // The dialogue's rule: the column after the last variable, the
      // header's last field but one.
      if (raw_columns < 3) return refuse(out, TableFault::no_site_column, {}, titles);
      site = static_cast<int>(raw_columns) - 2;
    }
    // The variables stand before the site column; after it, when it is
    // the first.
    for (int c = 0; c < site; ++c) candidate[static_cast<std::size_t>(c)] = true;
    if (site == 0)
      for (std::size_t c = 1; c < raw_columns; ++c) candidate[c] = true;
  } else if (layout == Layout::wide) {
    if (site < 0)
      for (std::size_t c = 0; c < raw_columns && site < 0; ++c)
        if (position[c] == 0 && !trim_blanks(titles[c]).empty()) site = static_cast<int>(c);
    if (site < 0) return refuse(out, TableFault::no_site_column, {}, titles);
    for (std::size_t c = 0; c < raw_columns; ++c) candidate[c] = position[c] != 0 && static_cast<int>(c) != site;
  } else {
    if (site < 0 || sample < 0 || analysis < 0)
      return refuse(out, TableFault::column_not_found, site < 0 ? "site" : sample < 0 ? "sample" : "analysis",
                       titles);
    for (std::size_t c = 0; c < raw_columns; ++c)
      candidate[c] = static_cast<int>(c) != site && static_cast<int>(c) != sample &&
                     static_cast<int>(c) != analysis;
  }
  for (std::size_t c = raw_columns - static_cast<std::size_t>(out.empty_columns); c < raw_columns; ++c)
    candidate[c] = false;
  out.site_column = titles[static_cast<std::size_t>(site)];
  if (layout == Layout::long_rows) {
    out.sample_column = titles[static_cast<std::size_t>(sample)];
    out.analysis_column = titles[static_cast<std::size_t>(analysis)];
  }
  RowPlan& plan = shape.plan;
  plan.separator = out.separator;
  plan.decimal = decimal;
  plan.site = site;
  plan.missing = trim_blanks(choice.missing);
  if (layout == Layout::long_rows) {
    plan.sample = sample;
    plan.analysis = analysis;
  }
  std::vector<int>& cand_of = shape.cand_of;
  cand_of.assign(raw_columns, -1);
  for (std::size_t c = 0; c < raw_columns; ++c)
    if (candidate[c]) {
      cand_of[c] = static_cast<int>(plan.cands.size());
      plan.cands.push_back(static_cast<int>(c));
    }
  shape.data = all.substr(cur.pos);
  shape.data_line = cur.line;
  return true;
}

}  // namespace velmaro
