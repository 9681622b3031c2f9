// Notes on a whole table, beside the notes of each variable.
#pragma once

#include <string>
#include <vector>

#include "record/result.h"

namespace velmaro {

// When the classical sampling variance is below zero (set to zero) in at
// least three quarters of the variables, and in at least three, the rows
// may not be in the order S1A1, S1A2, S2A1, S2A2; else empty.
//   11 of 12 -> "the sampling variance is below zero in 11 of 12 variables: check that
//               each site's rows are S1A1, S1A2, S2A1, S2A2 (in the stacked layout the
//               order of the rows decides)"
//   2 of 2 -> ""    3 of 5 -> ""
std::string order_note(const std::vector<VariableResult>& results);

// The note on a table whose bytes were neither UTF-8 nor UTF-16, read as
// Windows-1252 and converted: the names may show other characters than
// the user's system gave them.
//   -> "the table is not UTF-8: its text was read as Windows-1252 and converted to UTF-8"
std::string converted_note();

}  // namespace velmaro
