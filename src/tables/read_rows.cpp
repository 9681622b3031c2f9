// The data rows of a table: each row's site (sample, analysis) and its
// candidates' values, a cell of the commonest form converted where it
// stands, a large table read in two parts at once.
#include "platform/worker.h"
#include "text/number.h"
#include "tables/read_parts.h"

namespace velmaro {

namespace {

std::string_view field_at(const Row& row, int c) {
  return c >= 0 && static_cast<std::size_t>(c) < row.fields.size() ? row.fields[static_cast<std::size_t>(c)]
                                                                   : std::string_view();
}

void read_part(RowPart& part, const RowPlan& plan) {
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

}  // namespace

bool plain_cell(std::string_view t, char decimal, float& value) {
  const char* p = t.data();
  const char* end = p + t.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  PlainDigits d;
  if (scan_plain(p, end, decimal, d) != end || !d.fit()) return false;
  value = plain_decimal(d.m, d.decimals);
  if (negative) value = -value;
  return true;
}


void read_rows(std::string_view data, long first_line, const RowPlan& plan, std::size_t two_part_size,
               RowPart (&parts)[2], WorkerPool* pool) {
  int nparts = 1;
  const std::size_t cut = data.size() >= two_part_size ? middle_cut(data) : 0;
  parts[0].first_line = first_line;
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
    if (pool != nullptr) {
      TaskGroup second(*pool);
      second.start([&parts, &plan] { read_part(parts[1], plan); });
      read_part(parts[0], plan);
      second.wait();
    } else {
      read_part(parts[1], plan);
      read_part(parts[0], plan);
    }
    const long shift = parts[0].end_line - 1;
    for (long& l : parts[1].line) l += shift;
    parts[1].unclosed_line += shift;
  }
  // An unclosed quote: the first one's line.
  if (nparts == 2 && !parts[0].unclosed && parts[1].unclosed) {
    parts[0].unclosed = true;
    parts[0].unclosed_line = parts[1].unclosed_line;
  }
  if (parts[0].unclosed) return;
  // The parts as one.
  RowPart& p0 = parts[0];
  if (nparts == 2) {
    RowPart& p1 = parts[1];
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
}

}  // namespace velmaro
