/*
 * Checks two notes that concern the table as a whole: one that warns when the sampling variance
 * falls below zero in many variables, and one on text converted to UTF-8.
 */
#include "summary/table_notes.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(OrderNote, ThreeQuartersAndAtLeastThree) {
  struct Case {
    int below;
    int variables;
    bool note;
  };
  // The pairs sit on both sides of each limit: 75 of 100 is exactly three quarters, 74 of 99 just
  // less, and 2 of 2 is all of them but fewer than three.
  const Case cases[] = {{11, 12, true}, {3, 4, true}, {3, 3, true}, {2, 2, false},
                        {3, 5, false},  {0, 0, false}, {74, 99, false}, {75, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.below) + " of " + std::to_string(c.variables));
    std::vector<VariableResult> results(static_cast<std::size_t>(c.variables));
    for (int k = 0; k < c.below; ++k) results[static_cast<std::size_t>(k)].classical.sampling_set_to_zero = true;
    EXPECT_EQ(!order_note(results).empty(), c.note);
  }
  std::vector<VariableResult> results(12);
  for (int k = 0; k < 11; ++k) results[static_cast<std::size_t>(k)].classical.sampling_set_to_zero = true;
  EXPECT_EQ(order_note(results),
            "the sampling variance is below zero in 11 of 12 variables: check that each site's rows are "
            "S1A1, S1A2, S2A1, S2A2 (in the stacked layout the order of the rows decides)");
}

TEST(ConvertedNote, SaysFromWhat) {
  EXPECT_EQ(converted_note(), "the table is not UTF-8: its text was read as Windows-1252 and converted to UTF-8");
}

}  // namespace
}  // namespace velmaro
