#include "tables/read_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <unordered_map>

#include "platform/worker.h"
#include "tables/designs.h"

#include "record/capacities.h"
#include "text/number.h"
#include "text/shortest.h"

namespace velmaro {

namespace {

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

bool wide_place(std::string_view title, std::string& name, int& sample, int& analysis) {
  const std::string_view t = trim_blanks(title);
  bool found = false;
  std::size_t at = 0;
  for (std::size_t i = 0; i + 4 <= t.size(); ++i) {
    if (i > 0 && alnum(t[i - 1])) continue;
    if (i + 4 < t.size() && alnum(t[i + 4])) continue;
    if (lower(t[i]) != 's' || lower(t[i + 2]) != 'a') continue;
    if (t[i + 1] < '1' || t[i + 1] > '5' || t[i + 3] < '1' || t[i + 3] > '5') continue;
    if (found) return false;
    found = true;
    at = i;
    sample = t[i + 1] - '0';
    analysis = t[i + 3] - '0';
  }
  if (!found) return false;
  std::string_view before = t.substr(0, at);
  std::string_view after = t.substr(at + 4);
  const auto joint = [](char c) { return c == ' ' || c == '_' || c == '.' || c == '-' || c == '\t'; };
  while (!before.empty() && joint(before.back())) before.remove_suffix(1);
  while (!after.empty() && joint(after.front())) after.remove_prefix(1);
  name = std::string(before);
  if (!before.empty() && !after.empty()) name += ' ';
  name += after;
  return true;
}

int wide_position(std::string_view title, std::string& name) {
  int j = 0;
  int k = 0;
  std::string n;
  if (!wide_place(title, n, j, k) || j > 2 || k > 2) return 0;
  name = n;
  return (j - 1) * 2 + k;
}

bool cell_value(std::string_view cell, char decimal, float& value, FlagKeeper& flags) {
  const std::string_view t = trim_blanks(cell);
  if (t.empty()) return false;
  const char other = decimal == '.' ? ',' : '.';
  if (t.find(other) != std::string_view::npos) return false;
  const std::size_t c = decimal == ',' ? t.find(',') : std::string_view::npos;
  if (c == std::string_view::npos) return to_number(t, value, flags) == NumberStatus::ok;
  if (t.find(',', c + 1) != std::string_view::npos) return false;
  char buf[96];
  if (t.size() <= sizeof buf) {
    std::copy(t.begin(), t.end(), buf);
    buf[c] = '.';
    return to_number(std::string_view(buf, t.size()), value, flags) == NumberStatus::ok;
  }
  std::string s(t);
  s[c] = '.';
  return to_number(s, value, flags) == NumberStatus::ok;
}

bool cell_value(std::string_view cell, char decimal, float& value) {
  FlagKeeper flags;
  return cell_value(cell, decimal, value, flags);
}


namespace {

// What every row of the data is read for: the columns of the roles and the
// candidate columns of values.
struct Plan {
  char separator = ',';
  char decimal = '.';
  int site = -1;
  int sample = -1;    // long only
  int analysis = -1;  // long only
  std::vector<int> cands;  // columns converted, in the header's order
  std::string_view missing;  // a cell's text that holds no value; empty: none
};

// A cell that is not a value: row (of its part) and candidate, its text.
struct BadRef {
  std::uint32_t row;
  std::int32_t cand;  // -1: the site column
  std::string_view text;
};

// One part of the data rows, read by one thread.
struct Part {
  std::string_view text;
  long first_line = 1;
  std::vector<long> line;
  std::vector<std::string_view> site, sample, analysis;
  std::vector<float> values;  // the candidates' values, row by row
  std::vector<BadRef> bad;
  std::vector<char> has_value, has_limit;  // per candidate
  long empty_rows = 0;
  long end_line = 0;  // the line after its last
  bool unclosed = false;
  long unclosed_line = 0;
  Row row;  // its owned texts stay while the part lives
};

std::string_view field_at(const Row& row, int c) {
  return c >= 0 && static_cast<std::size_t>(c) < row.fields.size() ? row.fields[static_cast<std::size_t>(c)]
                                                                   : std::string_view();
}

}  // namespace

bool plain_cell(std::string_view t, char decimal, float& value);

namespace {

void read_part(Part& part, const Plan& plan) {
  RowCursor cur;
  cur.text = part.text;
  cur.line = part.first_line;
  cur.separator = plan.separator;
  const std::size_t nc = plan.cands.size();
  part.has_value.assign(nc, 0);
  part.has_limit.assign(nc, 0);
  // Room for the values of all rows, so that it never moves: pages not
  // written are never taken from the system.
  if (part.values.capacity() == 0) part.values.reserve(part.text.size() / 4 + 64);
  FlagKeeper flags;
  const char other = plan.decimal == '.' ? ',' : '.';
  while (next_row(cur, part.row)) {
    const Row& row = part.row;
    if (blank_row(row.fields)) {
      ++part.empty_rows;
      continue;
    }
    const auto r = static_cast<std::uint32_t>(part.line.size());
    part.line.push_back(row.line);
    part.site.push_back(trim_blanks(field_at(row, plan.site)));
    if (plan.sample >= 0) {
      part.sample.push_back(trim_blanks(field_at(row, plan.sample)));
      part.analysis.push_back(trim_blanks(field_at(row, plan.analysis)));
    }
    for (std::size_t k = 0; k < nc; ++k) {
      const std::string_view cell = field_at(row, plan.cands[k]);
      float x = 0.0f;
      if (plain_cell(cell, plan.decimal, x) || cell_value(cell, plan.decimal, x, flags)) {
        part.has_value[k] = 1;
      } else {
        const std::string_view t = trim_blanks(cell);
        if (t.empty() || (!plan.missing.empty() && t == plan.missing)) {
          // No value here: the design of the variable says what follows.
          part.values.push_back(absent_value());
          continue;
        }
        if (below_limit(t) || grouped(t, other)) part.has_limit[k] = 1;
        part.bad.push_back({r, static_cast<std::int32_t>(k), t});
        x = 0.0f;
      }
      part.values.push_back(x);
    }
  }
  part.unclosed = cur.unclosed;
  part.unclosed_line = cur.unclosed_line;
  part.end_line = cur.line;
}

// Where a text of no quotes can be cut in two at a line end near its
// middle: the start of the second part, 0 when it cannot.
std::size_t middle_cut(std::string_view t) {
  if (t.find('"') != std::string_view::npos) return 0;
  std::size_t i = t.size() / 2;
  while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
  if (i >= t.size()) return 0;
  if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
  return i + 1;
}

// Data of fewer bytes is read on one thread.
std::size_t two_part_size = 1 << 20;

}  // namespace

void set_two_part_size(std::size_t bytes) { two_part_size = bytes; }

bool plain_cell(std::string_view t, char decimal, float& value) {
  const char* p = t.data();
  const char* end = p + t.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t m = 0;
  const char* q = p;
  for (; q != end && is_digit(*q); ++q) m = m * 10 + static_cast<std::uint64_t>(*q - '0');
  int digits = static_cast<int>(q - p);
  int decimals = 0;
  if (q != end && *q == decimal) {
    const char* fraction = ++q;
    for (; q != end && is_digit(*q); ++q) m = m * 10 + static_cast<std::uint64_t>(*q - '0');
    decimals = static_cast<int>(q - fraction);
    digits += decimals;
  }
  if (q != end || digits == 0 || digits > plain_digits || decimals > plain_decimals) return false;
  value = plain_decimal(m, decimals);
  if (negative) value = -value;
  return true;
}


void read_table(std::string_view bytes, const TableChoices& choice, TableRead& out) {
  out = TableRead{};
  // 1. The text, in UTF-8.
  Decoded text;
  decode_text(bytes, text);
  out.encoding = text.encoding;
  if (text.bad) return fail_with(out, TableFault::bad_encoding);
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
      if (!next_row(probe, r)) return fail_with(out, TableFault::no_header);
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
    if (n[best] == 0) return fail_with(out, TableFault::no_separator);
    for (int k = 0; k < 3; ++k)
      if (k != best && n[k] == n[best])
        return fail_with(out, TableFault::two_separators, {},
                         {std::string(1, seps[std::min(k, best)]), std::string(1, seps[std::max(k, best)])});
    out.separator = seps[best];
  }
  cur.separator = out.separator;
  Row row;
  next_row(cur, row);
  const std::vector<std::string> titles(row.fields.begin(), row.fields.end());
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
        return fail_with(out, TableFault::unclosed_quote);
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
  std::vector<int> position(raw_columns, 0);
  std::vector<std::string> wide_name(raw_columns);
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

  // 7. The columns of each role, and the candidates for the variables.
  std::vector<bool> candidate(raw_columns, false);
  if (layout == Layout::stacked) {
    if (site < 0) {
      // The dialogue's rule: the column after the last variable, the
      // header's last field but one.
      if (raw_columns < 3) return fail_with(out, TableFault::no_site_column, {}, titles);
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
    if (site < 0) return fail_with(out, TableFault::no_site_column, {}, titles);
    for (std::size_t c = 0; c < raw_columns; ++c) candidate[c] = position[c] != 0 && static_cast<int>(c) != site;
  } else {
    if (site < 0 || sample < 0 || analysis < 0)
      return fail_with(out, TableFault::column_not_found, site < 0 ? "site" : sample < 0 ? "sample" : "analysis",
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
  Plan plan;
  plan.separator = out.separator;
  plan.decimal = decimal;
  plan.site = site;
  plan.missing = trim_blanks(choice.missing);
  if (layout == Layout::long_rows) {
    plan.sample = sample;
    plan.analysis = analysis;
  }
  std::vector<int> cand_of(raw_columns, -1);
  for (std::size_t c = 0; c < raw_columns; ++c)
    if (candidate[c]) {
      cand_of[c] = static_cast<int>(plan.cands.size());
      plan.cands.push_back(static_cast<int>(c));
    }

  // 8. Every data row: its site (sample, analysis) and its candidates'
  //    values. A large table of no quotes is read in two parts at once.
  const std::string_view data = all.substr(cur.pos);
  Part parts[2];
  int nparts = 1;
  const std::size_t cut = data.size() >= two_part_size ? middle_cut(data) : 0;
  parts[0].first_line = cur.line;
  if (cut == 0) {
    parts[0].text = data;
    read_part(parts[0], plan);
  } else {
    nparts = 2;
    // The first part's values take the second's after them.
    parts[0].values.reserve(data.size() / 4 + 64);
    parts[0].text = data.substr(0, cut);
    parts[1].text = data.substr(cut);
    // The second part numbers its lines from 1; they are moved on once
    // the first part tells where it ended.
    parts[1].first_line = 1;
    Worker second;
    second.start([&parts, &plan] { read_part(parts[1], plan); });
    read_part(parts[0], plan);
    second.join();
    const long shift = parts[0].end_line - 1;
    for (long& l : parts[1].line) l += shift;
    parts[1].unclosed_line += shift;
  }
  for (int k = 0; k < nparts; ++k)
    if (parts[k].unclosed) {
      out.line = parts[k].unclosed_line;
      return fail_with(out, TableFault::unclosed_quote);
    }
  // The parts as one.
  Part& p0 = parts[0];
  if (nparts == 2) {
    Part& p1 = parts[1];
    const auto base = static_cast<std::uint32_t>(p0.line.size());
    p0.line.insert(p0.line.end(), p1.line.begin(), p1.line.end());
    p0.site.insert(p0.site.end(), p1.site.begin(), p1.site.end());
    p0.sample.insert(p0.sample.end(), p1.sample.begin(), p1.sample.end());
    p0.analysis.insert(p0.analysis.end(), p1.analysis.begin(), p1.analysis.end());
    p0.values.insert(p0.values.end(), p1.values.begin(), p1.values.end());
    std::vector<float>().swap(p1.values);
    for (BadRef b : p1.bad) {
      b.row += base;
      p0.bad.push_back(b);
    }
    for (std::size_t k = 0; k < plan.cands.size(); ++k) {
      p0.has_value[k] = static_cast<char>(p0.has_value[k] | p1.has_value[k]);
      p0.has_limit[k] = static_cast<char>(p0.has_limit[k] | p1.has_limit[k]);
    }
    p0.empty_rows += p1.empty_rows;
  }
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
