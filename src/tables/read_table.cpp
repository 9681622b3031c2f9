#include "tables/read_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <unordered_map>

#include "record/capacities.h"
#include "report/number.h"
#include "report/shortest.h"

namespace velmaro {

namespace {

constexpr std::string_view position_tags[4] = {"s1a1", "s1a2", "s2a1", "s2a2"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A title in lower case, with _ - . as blanks and runs of blanks as one.
std::string normal_title(std::string_view t) {
  std::string out;
  for (char c : trim_blanks(t)) {
    c = lower(c);
    if (c == '_' || c == '-' || c == '.' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool title_in(std::string_view title, std::initializer_list<std::string_view> list) {
  const std::string n = normal_title(title);
  return std::find(list.begin(), list.end(), n) != list.end();
}

// The table's cells, row by row, with the text they are views of.
struct Cells {
  std::vector<std::string_view> cells;  // columns a row
  std::vector<long> line;
  std::size_t columns = 0;
  std::size_t rows() const { return line.size(); }
  std::string_view at(std::size_t r, std::size_t c) const { return cells[r * columns + c]; }
};

bool blank_row(const std::vector<std::string_view>& f) {
  for (const std::string_view s : f)
    if (!trim_blanks(s).empty()) return false;
  return true;
}

// A cell that gives a value below a limit instead of the value.
bool below_limit(std::string_view t) {
  if (!t.empty() && (t[0] == '<' || t[0] == '>')) return true;
  const std::string n = normal_title(t);
  return n == "n d" || n == "nd" || n == "n d " || n == "bdl" || n == "lod" || n == "<lod" ||
         n == "n a" || n == "na" || n == "not detected" || n == "lt";
}

// digits groups of three after one to three digits: 61,900 or 1.234.567.
bool grouped(std::string_view t, char mark) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  std::size_t lead = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++lead;
  if (lead < 1 || lead > 3 || i == t.size() || t[i] != mark) return false;
  int groups = 0;
  while (i < t.size() && t[i] == mark) {
    ++i;
    std::size_t d = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++d;
    if (d != 3) return false;
    ++groups;
  }
  const char other = mark == ',' ? '.' : ',';
  if (i < t.size() && t[i] == other) {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  return groups > 0 && i == t.size();
}

// A decimal-comma number: digits, one comma, digits, an optional exponent.
bool comma_number(std::string_view t) {
  const std::size_t c = t.find(',');
  if (c == std::string_view::npos || t.find(',', c + 1) != std::string_view::npos) return false;
  if (t.find('.') != std::string_view::npos) return false;
  std::string s(t);
  s[c] = '.';
  float v = 0;
  return to_number(s, v) == NumberStatus::ok;
}

BadCell::Kind why_bad(std::string_view t, char decimal) {
  if (t.empty()) return BadCell::Kind::empty;
  if (below_limit(t)) return BadCell::Kind::below_limit;
  if (decimal == '.' ? grouped(t, ',') : grouped(t, '.')) return BadCell::Kind::thousands;
  return BadCell::Kind::not_a_number;
}

void fail_with(TableRead& out, TableFault f, std::string subject = {}, std::vector<std::string> found = {}) {
  out.fault = f;
  out.subject = std::move(subject);
  out.found = std::move(found);
}

// The column whose title is `title`: exactly, else in any case; -1 if none.
int find_title(const std::vector<std::string>& titles, std::string_view title) {
  for (std::size_t c = 0; c < titles.size(); ++c)
    if (trim_blanks(titles[c]) == trim_blanks(title)) return static_cast<int>(c);
  const std::string n = normal_title(title);
  for (std::size_t c = 0; c < titles.size(); ++c)
    if (normal_title(titles[c]) == n) return static_cast<int>(c);
  return -1;
}

int find_by(const std::vector<std::string>& titles, bool (*is)(std::string_view)) {
  for (std::size_t c = 0; c < titles.size(); ++c)
    if (is(titles[c])) return static_cast<int>(c);
  return -1;
}

// Orders two labels: one that says "dup" is the second; numbers by value;
// else by their bytes.
bool label_before(const std::string& a, const std::string& b) {
  const bool da = normal_title(a).find("dup") != std::string::npos;
  const bool db = normal_title(b).find("dup") != std::string::npos;
  if (da != db) return db;
  float x = 0;
  float y = 0;
  if (to_number(a, x) == NumberStatus::ok && to_number(b, y) == NumberStatus::ok && x != y) return x < y;
  return a < b;
}

// The exact value of a plain decimal text, as a sign, its significant
// digits and the power of ten of the last: "100." "1.000000E+02" "100e0"
// -> "+1e2"; "-0" and "0.0" -> "0". Empty for a text that is no plain
// decimal.
std::string exact_decimal(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits;
  long exponent = 0;
  bool any = false;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i])) {
      any = true;
      if (point) --exponent;
      digits += t[i];
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return {};
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    long e = 0;
    bool edigits = false;
    for (; i < t.size() && is_digit(t[i]); ++i) {
      edigits = true;
      if (e < 100000000) e = e * 10 + (t[i] - '0');
    }
    if (!edigits) return {};
    exponent += eneg ? -e : e;
  }
  if (i != t.size()) return {};
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  return std::string(negative ? "-" : "+") + digits + "e" + integer_text(exponent);
}

// Whether two site names name one site: the same text, or the same number
// written otherwise (100, 100. and 1.000000E+02), compared exactly.
bool same_site(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::string x = exact_decimal(a);
  return !x.empty() && x == exact_decimal(b);
}

}  // namespace

std::string_view layout_name(Layout l) {
  switch (l) {
    case Layout::wide: return "wide";
    case Layout::long_rows: return "long";
    case Layout::stacked:
    case Layout::found: break;
  }
  return "stacked";
}

bool is_site_title(std::string_view t) {
  return title_in(t, {"site", "target", "location", "site id", "point", "site name", "sampling site", "site no"});
}
bool is_sample_title(std::string_view t) { return title_in(t, {"sample", "duplicate", "dup", "sample no"}); }
bool is_analysis_title(std::string_view t) {
  return title_in(t, {"analysis", "replicate", "rep", "run", "analysis no", "replicate no"});
}

int wide_position(std::string_view title, std::string& name) {
  const std::string_view t = trim_blanks(title);
  int found = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i + 4 <= t.size(); ++i) {
    if (i > 0 && alnum(t[i - 1])) continue;
    if (i + 4 < t.size() && alnum(t[i + 4])) continue;
    for (int k = 0; k < 4; ++k) {
      bool same = true;
      for (std::size_t m = 0; m < 4; ++m) same = same && lower(t[i + m]) == position_tags[k][m];
      if (same) {
        if (found != 0) return 0;
        found = k + 1;
        at = i;
      }
    }
  }
  if (found == 0) return 0;
  std::string_view before = t.substr(0, at);
  std::string_view after = t.substr(at + 4);
  const auto joint = [](char c) { return c == ' ' || c == '_' || c == '.' || c == '-' || c == '\t'; };
  while (!before.empty() && joint(before.back())) before.remove_suffix(1);
  while (!after.empty() && joint(after.front())) after.remove_prefix(1);
  name = std::string(before);
  if (!before.empty() && !after.empty()) name += ' ';
  name += after;
  return found;
}

bool cell_value(std::string_view cell, char decimal, float& value) {
  const std::string_view t = trim_blanks(cell);
  if (t.empty()) return false;
  if (decimal == '.') {
    if (t.find(',') != std::string_view::npos) return false;
    return to_number(t, value) == NumberStatus::ok;
  }
  if (t.find('.') != std::string_view::npos) return false;
  const std::size_t c = t.find(',');
  if (c == std::string_view::npos) return to_number(t, value) == NumberStatus::ok;
  if (t.find(',', c + 1) != std::string_view::npos) return false;
  char buf[96];
  if (t.size() <= sizeof buf) {
    std::copy(t.begin(), t.end(), buf);
    buf[c] = '.';
    return to_number(std::string_view(buf, t.size()), value) == NumberStatus::ok;
  }
  std::string s(t);
  s[c] = '.';
  return to_number(s, value) == NumberStatus::ok;
}

void read_table(std::string_view bytes, const TableChoices& choice, TableRead& out) {
  out = TableRead{};
  // 1. The text, in UTF-8.
  Decoded text;
  decode_text(bytes, text);
  out.encoding = text.encoding;
  if (text.bad) return fail_with(out, TableFault::bad_encoding);

  // 2. The header: the first row with text. The separator is the one of
  //    , ; tab that it holds most often outside quotes.
  std::size_t start = 0;
  const std::string_view all = text.text;
  RowCursor cur;
  cur.text = all;
  {
    RowCursor probe = cur;
    probe.separator = '\x01';
    Row r;
    std::size_t before = 0;
    long line_before = 1;
    for (;;) {
      before = probe.pos;
      line_before = probe.line;
      if (!next_row(probe, r)) return fail_with(out, TableFault::no_header);
      if (!blank_row(r.fields)) break;
    }
    start = before;
    cur.line = line_before;
  }
  if (choice.separator != 0) {
    out.separator = choice.separator;
  } else {
    const std::string_view head = all.substr(start);
    const long n[3] = {count_outside_quotes(head, ','), count_outside_quotes(head, ';'),
                       count_outside_quotes(head, '\t')};
    const char seps[3] = {',', ';', '\t'};
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if (n[k] > n[best]) best = k;
    if (n[best] == 0) return fail_with(out, TableFault::no_separator);
    for (int k = 0; k < 3; ++k)
      if (k != best && n[k] == n[best])
        return fail_with(out, TableFault::two_separators, {},
                         {std::string(1, seps[std::min(k, best)]), std::string(1, seps[std::max(k, best)])});
    out.separator = seps[best];
  }
  cur.pos = start;
  cur.separator = out.separator;

  // 3. Every row's cells; a row of no text is passed over.
  Row row;
  next_row(cur, row);
  std::vector<std::string> titles(row.fields.begin(), row.fields.end());
  {
    std::size_t used = titles.size();
    while (used > 0 && trim_blanks(titles[used - 1]).empty()) --used;
    out.empty_columns = static_cast<long>(titles.size() - used);
  }
  const std::size_t raw_columns = titles.size();
  Cells cells;
  cells.columns = raw_columns;
  cells.cells.reserve(all.size() / 4);
  while (next_row(cur, row)) {
    if (blank_row(row.fields)) {
      ++out.empty_rows;
      continue;
    }
    cells.line.push_back(row.line);
    for (std::size_t c = 0; c < raw_columns; ++c)
      cells.cells.push_back(c < row.fields.size() ? row.fields[c] : std::string_view());
  }
  if (cur.unclosed) {
    out.line = cur.unclosed_line;
    return fail_with(out, TableFault::unclosed_quote);
  }

  // 4. The decimal mark: a comma when values carry one and none a point.
  std::size_t first_row = 0;
  if (choice.decimal != 0) {
    out.decimal = choice.decimal;
  } else {
    bool point = false;
    bool comma = false;
    for (const std::string_view c : cells.cells) {
      const std::string_view t = trim_blanks(c);
      if (t.size() < 3) continue;
      const bool has_point = t.find('.') != std::string_view::npos;
      const bool has_comma = t.find(',') != std::string_view::npos;
      if (has_point == has_comma) continue;
      float v = 0;
      if (has_point && !point) point = to_number(t, v) == NumberStatus::ok;
      if (has_comma && !comma) comma = comma_number(t);
      if (point && comma) break;
    }
    out.decimal = comma && !point ? ',' : '.';
  }
  const char decimal = out.decimal;

  // 5. A units row right after the header: text and no value.
  if (cells.rows() > 0) {
    bool any_value = false;
    for (std::size_t c = 0; c < raw_columns && !any_value; ++c) {
      float v = 0;
      const std::string_view t = trim_blanks(cells.at(0, c));
      any_value = cell_value(t, decimal, v) || below_limit(t) || grouped(t, ',') || grouped(t, '.');
    }
    if (!any_value) {
      out.units_line = cells.line[0];
      first_row = 1;
    }
  }
  const std::size_t nrows = cells.rows() - first_row;

  // 6. The layout, from the titles unless chosen.
  std::vector<int> position(raw_columns, 0);
  std::vector<std::string> wide_name(raw_columns);
  bool any_position = false;
  for (std::size_t c = 0; c < raw_columns; ++c) {
    position[c] = wide_position(titles[c], wide_name[c]);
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
  int site = -1;
  int sample = -1;
  int analysis = -1;
  if (!named(choice.site, is_site_title, site) || !named(choice.sample, is_sample_title, sample) ||
      !named(choice.analysis, is_analysis_title, analysis))
    return;
  Layout layout = choice.layout;
  if (layout == Layout::found) {
    const bool long_fits = sample >= 0 && analysis >= 0;
    if (long_fits && any_position) return fail_with(out, TableFault::two_layouts);
    layout = long_fits ? Layout::long_rows : any_position ? Layout::wide : Layout::stacked;
  }
  out.layout = layout;

  if (nrows == 0) return fail_with(out, TableFault::no_data_rows);

  // 7. The columns of each role. Variables are the columns of values among
  //    the candidates; a column of text alone is passed over.
  std::vector<bool> candidate(raw_columns, false);
  if (layout == Layout::stacked) {
    if (site < 0) {
      // The dialogue's rule: the column after the last variable, the
      // header's last field but one.
      if (raw_columns < 3) return fail_with(out, TableFault::no_site_column, {}, titles);
      site = static_cast<int>(raw_columns) - 2;
    }
    // A site column found first: the variables follow it.
    for (int c = 0; c < site; ++c) candidate[static_cast<std::size_t>(c)] = true;
    if (site == 0)
      for (std::size_t c = 1; c < raw_columns; ++c) candidate[c] = true;
  } else if (layout == Layout::wide) {
    if (site < 0)
      for (std::size_t c = 0; c < raw_columns && site < 0; ++c)
        if (position[c] == 0 && !trim_blanks(titles[c]).empty()) site = static_cast<int>(c);
    if (site < 0) return fail_with(out, TableFault::no_site_column, {}, titles);
  } else {
    if (site < 0 || sample < 0 || analysis < 0) {
      return fail_with(out, TableFault::column_not_found,
                       site < 0 ? "site" : sample < 0 ? "sample" : "analysis", titles);
    }
    for (std::size_t c = 0; c < raw_columns; ++c)
      candidate[c] = static_cast<int>(c) != site && static_cast<int>(c) != sample &&
                     static_cast<int>(c) != analysis;
  }
  out.site_column = titles[static_cast<std::size_t>(site)];
  if (layout == Layout::long_rows) {
    out.sample_column = titles[static_cast<std::size_t>(sample)];
    out.analysis_column = titles[static_cast<std::size_t>(analysis)];
  }

  // The variables: per variable its four columns (wide) or one column.
  struct Variable {
    std::string name;
    std::array<int, 4> col{-1, -1, -1, -1};
  };
  std::vector<Variable> vars;
  std::vector<bool> used(raw_columns, false);
  used[static_cast<std::size_t>(site)] = true;
  if (sample >= 0 && layout == Layout::long_rows) used[static_cast<std::size_t>(sample)] = true;
  if (analysis >= 0 && layout == Layout::long_rows) used[static_cast<std::size_t>(analysis)] = true;
  if (layout == Layout::wide) {
    for (std::size_t c = 0; c < raw_columns; ++c) {
      if (position[c] == 0 || static_cast<int>(c) == site) continue;
      std::string name = wide_name[c].empty() ? (choice.name.empty() ? "value" : choice.name) : wide_name[c];
      auto it = std::find_if(vars.begin(), vars.end(),
                             [&](const Variable& v) { return normal_title(v.name) == normal_title(name); });
      if (it == vars.end()) {
        vars.push_back({name, {-1, -1, -1, -1}});
        it = vars.end() - 1;
      }
      int& slot = it->col[static_cast<std::size_t>(position[c] - 1)];
      if (slot >= 0) return fail_with(out, TableFault::wide_positions, name, {titles[static_cast<std::size_t>(slot)], titles[c]});
      slot = static_cast<int>(c);
    }
    for (const Variable& v : vars)
      for (int k = 0; k < 4; ++k)
        if (v.col[static_cast<std::size_t>(k)] < 0) {
          std::vector<std::string> have;
          for (int m = 0; m < 4; ++m)
            if (v.col[static_cast<std::size_t>(m)] >= 0) have.push_back(titles[static_cast<std::size_t>(v.col[static_cast<std::size_t>(m)])]);
          return fail_with(out, TableFault::wide_positions, v.name, have);
        }
  } else {
    for (std::size_t c = 0; c < raw_columns; ++c) {
      if (!candidate[c]) continue;
      if (choice.variables.empty()) {
        // A column of no value and no limit is text: passed over.
        bool values = false;
        for (std::size_t r = first_row; r < cells.rows() && !values; ++r) {
          const std::string_view t = trim_blanks(cells.at(r, c));
          float v = 0;
          values = cell_value(t, decimal, v) || below_limit(t) || grouped(t, decimal == '.' ? ',' : '.');
        }
        if (!values) continue;
      }
      Variable v;
      v.name = titles[c];
      v.col = {static_cast<int>(c), static_cast<int>(c), static_cast<int>(c), static_cast<int>(c)};
      vars.push_back(v);
    }
  }
  // --variables picks and orders them, by name as written or in any case.
  if (!choice.variables.empty()) {
    std::vector<Variable> picked;
    for (const std::string& want : choice.variables) {
      auto it = std::find_if(vars.begin(), vars.end(), [&](const Variable& v) { return trim_blanks(v.name) == trim_blanks(want); });
      if (it == vars.end())
        it = std::find_if(vars.begin(), vars.end(), [&](const Variable& v) { return normal_title(v.name) == normal_title(want); });
      if (it == vars.end()) {
        std::vector<std::string> names;
        for (const Variable& v : vars) names.push_back(v.name);
        return fail_with(out, TableFault::variable_not_found, want, names);
      }
      picked.push_back(*it);
    }
    vars = std::move(picked);
  }
  for (const Variable& v : vars)
    for (const int c : v.col) used[static_cast<std::size_t>(c)] = true;
  for (std::size_t c = 0; c < raw_columns - static_cast<std::size_t>(out.empty_columns); ++c)
    if (!used[c]) out.passed_over.push_back(titles[c]);
  if (vars.empty()) return fail_with(out, TableFault::no_variables, {}, titles);
  if (vars.size() > static_cast<std::size_t>(max_variables)) {
    out.count = static_cast<long>(vars.size());
    return fail_with(out, TableFault::too_many_variables);
  }
  for (const Variable& v : vars) out.names.push_back(v.name);

  // 8. Where each row's values go: its site and position.
  const std::size_t nv = vars.size();
  std::vector<std::size_t> row_site;   // the row's site, from 0
  std::vector<int> row_position;       // 1..4; 0: every position (wide)
  const std::string site_title = out.site_column;
  std::vector<BadCell> bad;
  const auto bad_cell = [&](std::size_t r, std::size_t c) {
    const std::string_view t = trim_blanks(cells.at(r, c));
    if (bad.size() < 1000000) bad.push_back({why_bad(t, decimal), cells.line[r], titles[c], std::string(t)});
  };
  const auto site_name = [&](std::size_t r) {
    return trim_blanks(cells.at(r, static_cast<std::size_t>(site)));
  };
  for (std::size_t r = first_row; r < cells.rows(); ++r)
    if (site_name(r).empty()) bad_cell(r, static_cast<std::size_t>(site));
  if (layout == Layout::stacked) {
    if (nrows % 4 != 0) {
      out.count = static_cast<long>(nrows);
      return fail_with(out, TableFault::row_count);
    }
    for (std::size_t r = first_row; r < cells.rows(); r += 4) {
      const std::string_view s = site_name(r);
      bool same = true;
      for (std::size_t k = 1; k < 4; ++k) same = same && same_site(site_name(r + k), s);
      if (!same && bad.empty()) {
        out.line = cells.line[r];
        std::vector<std::string> names;
        for (std::size_t k = 0; k < 4; ++k) {
          names.emplace_back(site_name(r + k));
          out.lines.push_back(cells.line[r + k]);
        }
        out.count = static_cast<long>((r - first_row) / 4 + 1);
        return fail_with(out, TableFault::site_names, std::string(s), names);
      }
      out.sites.emplace_back(s);
      for (int k = 0; k < 4; ++k) {
        row_site.push_back(out.sites.size() - 1);
        row_position.push_back(k + 1);
      }
    }
  } else if (layout == Layout::wide) {
    for (std::size_t r = first_row; r < cells.rows(); ++r) {
      out.sites.emplace_back(site_name(r));
      row_site.push_back(out.sites.size() - 1);
      row_position.push_back(0);
    }
  } else {
    // The two labels of the sample and of the analysis column.
    int label_of[2][2] = {};
    std::string labels[2][2];
    const int cols[2] = {sample, analysis};
    for (int k = 0; k < 2; ++k) {
      std::vector<std::string> distinct;
      for (std::size_t r = first_row; r < cells.rows(); ++r) {
        const std::string_view t = trim_blanks(cells.at(r, static_cast<std::size_t>(cols[k])));
        if (std::find(distinct.begin(), distinct.end(), t) == distinct.end()) {
          distinct.emplace_back(t);
          if (distinct.size() > 20) break;
        }
      }
      if (distinct.size() != 2 || distinct[0].empty() || distinct[1].empty())
        return fail_with(out, TableFault::labels, titles[static_cast<std::size_t>(cols[k])], distinct);
      if (label_before(distinct[1], distinct[0])) std::swap(distinct[0], distinct[1]);
      labels[k][0] = distinct[0];
      labels[k][1] = distinct[1];
    }
    (void)label_of;
    std::unordered_map<std::string_view, std::size_t> index;
    std::vector<std::array<int, 4>> held;
    for (std::size_t r = first_row; r < cells.rows(); ++r) {
      const std::string_view s = site_name(r);
      auto [it, fresh] = index.try_emplace(s, out.sites.size());
      if (fresh) {
        out.sites.emplace_back(s);
        held.push_back({0, 0, 0, 0});
      }
      const std::string_view ls = trim_blanks(cells.at(r, static_cast<std::size_t>(sample)));
      const std::string_view la = trim_blanks(cells.at(r, static_cast<std::size_t>(analysis)));
      const int p = (ls == labels[0][0] ? 0 : 2) + (la == labels[1][0] ? 1 : 2);
      ++held[it->second][static_cast<std::size_t>(p - 1)];
      row_site.push_back(it->second);
      row_position.push_back(p);
    }
    if (bad.empty()) {
      long wrong = 0;
      std::size_t first_wrong = 0;
      for (std::size_t i = held.size(); i-- > 0;)
        if (held[i] != std::array<int, 4>{1, 1, 1, 1}) {
          ++wrong;
          first_wrong = i;
        }
      if (wrong > 0) {
        for (int p = 0; p < 4; ++p) out.lines.push_back(held[first_wrong][static_cast<std::size_t>(p)]);
        out.count = wrong;
        return fail_with(out, TableFault::site_rows, out.sites[first_wrong]);
      }
    }
  }
  const std::size_t nsites = out.sites.size();
  if (nsites > static_cast<std::size_t>(nd)) {
    out.count = static_cast<long>(nsites);
    return fail_with(out, TableFault::too_many_sites);
  }

  // 9. The values, every cell that is not one named.
  out.values.assign(nsites * nv * 4, 0.0f);
  for (std::size_t k = 0; k < row_site.size(); ++k) {
    const std::size_t r = first_row + k;
    const std::size_t i = row_site[k];
    for (std::size_t v = 0; v < nv; ++v) {
      for (int p = 1; p <= 4; ++p) {
        if (row_position[k] != 0 && row_position[k] != p) continue;
        const std::size_t c = static_cast<std::size_t>(vars[v].col[static_cast<std::size_t>(p - 1)]);
        float x = 0;
        if (!cell_value(cells.at(r, c), decimal, x)) bad_cell(r, c);
        out.values[(i * nv + v) * 4 + static_cast<std::size_t>(p - 1)] = x;
      }
    }
  }
  if (!bad.empty()) {
    std::stable_sort(bad.begin(), bad.end(), [](const BadCell& a, const BadCell& b) { return a.line < b.line; });
    out.bad = std::move(bad);
    out.count = static_cast<long>(out.bad.size());
    return fail_with(out, TableFault::bad_cells);
  }
}

}  // namespace velmaro
