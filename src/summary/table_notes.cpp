/*
 * Words the notes on a whole table, one drawn from the result records and one fixed; an empty
 * string stands for no note.
 */
#include "summary/table_notes.h"

#include "text/shortest.h"

namespace velmaro {

std::string order_note(const std::vector<VariableResult>& results) {
  long below = 0;
  for (const VariableResult& v : results)
    if (v.classical.sampling_set_to_zero) ++below;
  const auto n = static_cast<long>(results.size());
  // Whole numbers compare the share exactly: 3 of 4 gives 12 < 12, so the note is written.
  if (below < 3 || 4 * below < 3 * n) return {};
  return "the sampling variance is below zero in " + integer_text(below) + " of " + integer_text(n) +
         " variables: check that each site's rows are S1A1, S1A2, S2A1, S2A2 (in the stacked layout "
         "the order of the rows decides)";
}

std::string converted_note() {
  return "the table is not UTF-8: its text was read as Windows-1252 and converted to UTF-8";
}

}  // namespace velmaro
