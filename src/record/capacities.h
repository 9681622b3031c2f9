// What a run holds at most: the capacities of the tables and the design.
#pragma once

namespace velmaro {

// The input table.
constexpr int nd = 2000;              // sites
constexpr int md = 500;               // columns a line: the variables and the site identifier
constexpr int max_variables = md - 1;
constexpr int header_length = 10501;  // characters of the header that are used
constexpr int max_commas = 501;       // comma positions kept

// The design of one variable.
constexpr int mlabs = nd;   // sites
constexpr int mbatch = 10;  // samples a site
constexpr int mrep = 5;     // analyses a sample

// Values of one level that the robust analysis's medians take: four a site
// of the full balanced table. A design of more samples or analyses a site
// fits only at fewer sites (3 samples x 2 analyses: 1333).
constexpr int level_values = 4 * nd;

}  // namespace velmaro
