// What the parts of the table reader (tables/read_table.h) share: the tests
// of titles and cells, the plan of the data rows and the rows as read, and
// the shape of the table found from its header. Only tables/ uses them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/read_table.h"
#include "text/decode.h"

namespace velmaro {

// --- Titles (tables/titles.cpp) ---

// A title in lower case, with _ - . as blanks and runs of blanks as one.
std::string normal_title(std::string_view t);
// The column whose title is `title`: exactly, else in any case; -1 if none.
int find_title(const std::vector<std::string>& titles, std::string_view title);
// The first column whose title `is` says yes to; -1 if none.
int find_by(const std::vector<std::string>& titles, bool (*is)(std::string_view));
// Orders two labels: one that says "dup" is the second; numbers by value;
// else by their bytes.
bool label_before(const std::string& a, const std::string& b);

// --- Cells (tables/cells.cpp) ---

// Whether every field of a row is blank.
bool blank_row(const std::vector<std::string_view>& f);
// A cell that gives a value below a limit instead of the value.
bool below_limit(std::string_view t);
// digits groups of three after one to three digits: 61,900 or 1.234.567.
bool grouped(std::string_view t, char mark);
// A decimal-comma number: digits, one comma, digits, an optional exponent.
bool comma_number(std::string_view t);
// Why a cell is not a value, as its message tells.
BadCell::Kind why_bad(std::string_view t, char decimal);
// Whether two site names name one site: the same text, or the same number
// written otherwise (100, 100. and 1.000000E+02), compared exactly.
bool same_site(std::string_view a, std::string_view b);

// The refusal of a table, described in the result.
inline void fail_with(TableRead& out, TableFault f, std::string subject = {}, std::vector<std::string> found = {}) {
  out.fault = f;
  out.subject = std::move(subject);
  out.found = std::move(found);
}

// --- The data rows (tables/read_rows.cpp) ---

// What every row of the data is read for: the columns of the roles and the
// candidate columns of values.
struct RowPlan {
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
struct RowPart {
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

// Reads every data row of `data`, whose first line is numbered first_line:
// its site (sample, analysis) and its candidates' values. A text of no
// quotes and at least two_part_size bytes is read in two parts at once, the
// second by a worker of `pool` (none: one after the other). The
// rows end in parts[0], as one part's reading gives them; parts[1] holds
// texts that parts[0] points into, so both live while the rows are used.
// With an unclosed quote parts[0].unclosed tells the first one's line, and
// the rows are not whole.
void read_rows(std::string_view data, long first_line, const RowPlan& plan, std::size_t two_part_size,
               RowPart (&parts)[2], WorkerPool* pool);

// --- The shape of the table (tables/shape.cpp) ---

// What the header and the first rows tell: the text in UTF-8, the titles,
// the layout (in the result), the columns of the roles and the candidates.
struct TableShape {
  Decoded text;                    // the table in UTF-8: `data` points into it
  std::vector<std::string> titles;  // the header's fields
  std::vector<int> position;        // wide: a column's place on the grid of 5 x 5 (1..25); 0: none
  std::vector<std::string> wide_name;  // wide: a column's variable
  int site = -1;
  int sample = -1;    // long only
  int analysis = -1;  // long only
  RowPlan plan;
  std::vector<int> cand_of;  // a column's candidate; -1: none
  std::string_view data;     // the data rows
  long data_line = 1;        // the line of the first
};

// Finds the shape of the table `bytes` (read_table's steps 1 to 7) into
// `shape`, and how the table is read into `out`; false, with the refusal in
// `out`, when it has none.
bool find_shape(std::string_view bytes, const TableChoices& choice, TableShape& shape, TableRead& out);

}  // namespace velmaro
