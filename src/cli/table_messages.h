// What the command line says about how it read a table, and why it refused
// one that its table reader could not read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tables/read_table.h"

namespace velmaro {

// The one line before the analysis:
//   "lead.csv: stacked layout, separator ',', decimal point, UTF-8; site column
//    \"Site\"; variables Cu, Pb; passed over: Label; 1 empty row; 12 sites"
std::string table_line(std::string_view table, const TableRead& t);

// The lines of a refusal: what was found, where, and what to do.
//   bad cells -> "lead.csv: refused: 2 cells are not values:", "  line 5, column
//                \"Pb\": \"<0.5\" (below a limit ...)", ...
std::vector<std::string> table_refusal_lines(std::string_view table, const TableRead& t);

// Each variable's design, after the line above, when a variable is not of
// two samples of two analyses at every site (none otherwise):
//   "  Pb: 3 values at 24 of 30 sites (unbalanced)"
//   "  note: Pb: 6 sites left out, fewer than two samples holding a value: \"S03\", ..."
//   "  the other 10 variables: 4 values at every site (balanced 2 x 2)"
std::vector<std::string> design_lines(const TableRead& t);

// A design as the lines above name it: "balanced 2 x 2", "3 samples x 2
// analyses", "unbalanced", "duplicate samples only".
std::string design_text(const VariableDesign& d);

// The note of a variable's sites left out; empty when none is.
std::string left_out_note(const TableRead& t, std::size_t v);

// Notes on --analytical-sd's names (`named`) for this table: a name that is
// no variable of it, and a variable that is not of duplicate samples alone
// (where the SD is not used).
//   "  note: --analytical-sd: no variable \"Hg\" in this table"
//   "  note: --analytical-sd: \"Pb\" has duplicate analyses of its own; the SD given is not used"
std::vector<std::string> analytical_sd_notes(const TableRead& t, const std::vector<std::string>& named);

// The first sites' values as placed, for --check: "  site S01: Cu 1.5 1.6 1.7 1.8".
std::vector<std::string> check_lines(const TableRead& t, int sites);

// The separator as the messages write it: ',' ';' "tab".
std::string separator_text(char sep);

}  // namespace velmaro
