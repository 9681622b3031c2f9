// Room tables/: the command line's table reader: a table's layout, separator,
// decimal mark and encoding into the measurement table, the site names and
// each variable's design.
//
// The command line's table reader: a table's bytes, in any of the layouts
// users keep, into the measurement table and the site names.
//
//   stacked  four rows a site (S1A1, S1A2, S2A1, S2A2), the variables, then
//            the site column, then anything;
//   wide     one row a site, a column a variable's sample and analysis,
//            titled with S1A1, S1A2, S2A1, S2A2 (Cu_S1A1, S1A1 Cu, Cu.s1a1;
//            up to S5A5);
//   long     one row an analysis, with a site, a sample and an analysis
//            column anywhere (2 to 5 labels each), every other column of
//            values a variable.
//
// An empty cell, a cell of the --missing text, a wide column or a long row
// that is not there is a value that does not exist; each variable's design
// follows from the values that do (tables/designs.h).
//
// The separator (, ; or tab), the decimal mark, the quoting and the encoding
// are found from the text unless chosen. Nothing here opens a file, prints
// or ends the run: a table that cannot be read is described in the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "record/design_kind.h"
#include "text/decode.h"

namespace velmaro {

enum class Layout { found, stacked, wide, long_rows };

// "stacked", "wide", "long".
std::string_view layout_name(Layout l);

// What the options settle; empty or 0: found from the table.
struct TableChoices {
  Layout layout = Layout::found;
  std::string site;      // the title of the site column
  std::string sample;    // of the sample column (long)
  std::string analysis;  // of the analysis column (long)
  std::string name;      // the one variable of a wide table titled S1A1 ... S2A2 alone
  std::vector<std::string> variables;  // picked, in this order
  char separator = 0;
  char decimal = 0;
  std::string missing;  // a cell of this text (and an empty cell) holds no value
  // Data rows of at least this many bytes are read in two parts at once
  // (1 MiB); tests lower it, or raise it beyond every table.
  std::size_t two_part_size = std::size_t{1} << 20;
};

// A value that the table does not hold: an empty cell, a cell of the
// --missing text, a row or column of the long or wide layout that is not
// there. A quiet NaN of its own payload, never the NaN a cell "nan" reads as.
constexpr std::uint32_t absent_bits = 0x7fc0a65eu;
inline float absent_value() {
  float x;
  std::memcpy(&x, &absent_bits, sizeof x);
  return x;
}
inline bool is_absent(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b == absent_bits;
}
// A place of the rows and cands tables that holds no value.
constexpr std::uint32_t no_place = 0xffffffffu;

// The design one variable's values make (tables/designs.h finds it).
struct VariableDesign {
  DesignKind kind = DesignKind::balanced;
  int samples = 2;    // b (balanced, extended)
  int analyses = 2;   // r (balanced, extended)
  std::vector<std::uint32_t> used;      // sites in the analysis, from 0, in table order
  std::vector<std::uint32_t> left_out;  // sites with fewer than two samples holding a value
  long values_used = 0;
  int fewest = 0, most = 0;             // values a used site holds
  // Every site of the table, every value there: the dialogue's own design.
  bool whole() const { return kind == DesignKind::balanced && left_out.empty(); }
};

// A cell that is not a value.
struct BadCell {
  enum class Kind { empty, below_limit, thousands, not_a_number };
  Kind kind = Kind::not_a_number;
  long line = 0;
  std::string column;  // its title
  std::string text;
};

enum class TableFault {
  none,
  bad_encoding,         // UTF-16 that is cut or holds an unpaired surrogate
  unclosed_quote,       // a quote opened on `line` and never closed
  no_header,            // an empty file
  no_separator,         // a header of one field
  two_separators,       // the header holds as many of two separators (`found`)
  two_layouts,          // the header fits wide and long
  column_not_found,     // a column named by an option (`subject`), `found` the titles
  variable_not_found,   // a name of --variables (`subject`)
  no_site_column,       // stacked: no site title and too few columns for the rule
  no_variables,         // no column of values
  too_many_variables,   // `count` of them
  no_data_rows,
  too_many_sites,       // `count` of them
  row_count,            // stacked: `count` data rows, not a multiple of 4
  site_names,           // stacked: the four rows from `line` carry the names `found`
  wide_positions,       // wide: variable `subject` lacks or repeats a position (`found`)
  labels,               // long: column `subject` holds the labels `found`, not two
  site_rows,            // long: site `subject` has `lines[p]` rows of position p + 1,
                        // one of them twice or more; `count` sites so
  bad_cells,            // `bad`, every one of them
  design,               // variable `subject`: the sites `found` do not follow the
                        // pattern of the others (`count` values a site, `line` the
                        // first one's line), or fewer than two sites hold two samples
  design_too_large,     // variable `subject`: `count` sites of shape_samples x
                        // shape_analyses hold more values than a level takes
};

struct TableRead {
  TableFault fault = TableFault::none;

  // How the table was read.
  Layout layout = Layout::stacked;
  char separator = ',';
  char decimal = '.';
  Encoding encoding = Encoding::utf8;
  std::string site_column;
  std::string sample_column;
  std::string analysis_column;
  std::vector<std::string> passed_over;  // titles of the columns not read
  long empty_rows = 0;                   // rows with no text, passed over
  long empty_columns = 0;                // empty columns at the header's end
  long units_line = 0;                   // the units row's line; 0: none

  // The measurement table: names[v], sites[i], and value(i, v, position)
  // with the positions 1..samples x analyses, sample by sample (2 x 2: S1A1,
  // S1A2, S2A1, S2A2), all from 0 but the position. The values stand as the
  // table holds them, `stride` a data row; rows[P i + p - 1] is the row of
  // site i's position p, cands[P v + p - 1] the place in it of variable v's
  // value there, P = samples x analyses; no_place, or an absent value, where
  // the table holds none.
  int samples = 2;
  int analyses = 2;
  int positions() const { return samples * analyses; }
  std::vector<std::string> names;
  std::vector<std::string> sites;
  std::vector<float> values;
  std::size_t stride = 0;
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> cands;
  float value(std::size_t i, std::size_t v, int position) const {
    const std::size_t p = static_cast<std::size_t>(position - 1);
    const std::size_t n = static_cast<std::size_t>(samples * analyses);
    const std::uint32_t row = rows[n * i + p];
    const std::uint32_t cand = cands[n * v + p];
    if (row == no_place || cand == no_place) return absent_value();
    return values[row * stride + cand];
  }
  // The value of sample j, analysis k (from 1).
  float value_at(std::size_t i, std::size_t v, int j, int k) const { return value(i, v, (j - 1) * analyses + k); }

  // Each variable's design, and whether a value is absent anywhere.
  std::vector<VariableDesign> designs;
  bool every_design_whole() const {
    for (const VariableDesign& d : designs)
      if (!d.whole()) return false;
    return true;
  }

  // The refusal's particulars.
  std::string subject;
  std::vector<std::string> found;
  long count = 0;
  long line = 0;
  std::vector<long> lines;  // site_names: the four rows' lines; site_rows: rows a position
  std::vector<BadCell> bad;
  // design: the shape of the other sites, b samples of r analyses (r -1:
  // of different counts); 0 when fewer than two sites hold two samples.
  int shape_samples = 0;
  int shape_analyses = 0;
};

class WorkerPool;

// Reads a table's bytes into `out`. The data rows of a large table with no
// quote in them are read in two parts at once, the second by a worker of
// `pool` (none: one after the other); the result is the one reading of a
// single part gives.
void read_table(std::string_view bytes, const TableChoices& choices, TableRead& out,
                WorkerPool* pool = nullptr);

// Whether a title names the site, sample or analysis column, compared in
// any case with _ - . as blanks:
//   "Site ID" -> site    "Replicate" -> analysis    "dup" -> sample
bool is_site_title(std::string_view title);
bool is_sample_title(std::string_view title);
bool is_analysis_title(std::string_view title);

// The position (1..4) a wide column's title carries, and the variable's name
// without it; 0 when the title carries none or several.
//   "Cu_S1A1" -> 1, "Cu"    "s2a2 Pb" -> 4, "Pb"    "S1A2" -> 2, ""
int wide_position(std::string_view title, std::string& name);
// The same for samples and analyses 1..5: "Cu S3A2" -> sample 3, analysis 2.
// False when the title carries none or several.
bool wide_place(std::string_view title, std::string& name, int& sample, int& analysis);

// A cell as a value with the decimal mark: the nearest float to its text,
// as the dialogue's reader gives it. False for a cell that is not a value.
//   "61.9", '.' -> 61.9    "61,9", ',' -> 61.9    "61,900", '.' -> false
bool cell_value(std::string_view cell, char decimal, float& value);
// The same under the caller's FlagKeeper (platform/fpenv.h), for a table's
// many cells.
class FlagKeeper;
bool cell_value(std::string_view cell, char decimal, float& value, FlagKeeper& flags);

// The fast path of the reading: a cell of the commonest form converted where
// it stands (an optional minus sign, at most 15 digits with the decimal mark
// among or after them, at most 12 after it, nothing else), to the value
// cell_value gives. False for any other cell, which cell_value then reads.
// Raises the inexact flag: call it under a FlagKeeper.
//   "61.9", '.' -> 61.9    "-0,5", ',' -> -0.5    " 7" -> false    "1e3" -> false
bool plain_cell(std::string_view cell, char decimal, float& value);

}  // namespace velmaro
