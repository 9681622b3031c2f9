// The design of each variable of a table read: which values exist, site by
// site, and what they make (record of the kinds in tables/read_table.h).
#pragma once

#include <vector>

#include "tables/read_table.h"

namespace velmaro {

// Fills t.designs, one a variable, from the values that exist. A site where
// fewer than two samples hold a value is left out of the variable. The used
// sites must then all be of two samples with one or two analyses each
// (balanced 2 x 2, unbalanced, duplicate samples only), or all of the same
// b samples x r analyses (2..5 each); otherwise the table is refused
// (TableFault::design) naming the variable and the sites that differ from
// the others, with the line of each one's first row from `row_lines`; so it
// is when fewer than two sites are left.
//   sites S1A1 S1A2 S2A1 S2A2 all present          -> balanced
//   S2A2 empty at some or all sites                -> unbalanced
//   S1A2 and S2A2 empty everywhere                 -> duplicates
//   a site with S1A1 and S1A2 alone                -> left out
void find_designs(TableRead& t, const std::vector<long>& row_lines);

// The values a site holds of one variable, sample by sample.
//   {2, 2} balanced  {2, 1} three values  {1, 1} duplicates only
void sample_counts(const TableRead& t, std::size_t site, std::size_t v, int* r);

}  // namespace velmaro
