#include "cli/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

// Each check of the first pass, and the site check, says in its first line
// the table's name and what was found.
TEST(RefusalLines, NameTheTableAndWhatWasFound) {
  using Check = Refusal::Check;
  struct Case {
    Check check;
    long data_lines;
    int variables;
    const char* first_line;
  };
  const Case cases[] = {
      {Check::line_count,         9, 2, "lead.csv: refused: 9 data lines after the header, not a multiple of 4"},
      {Check::header_too_long,    8, 2, "lead.csv: refused: the header line holds a comma beyond its first 10501 characters"},
      {Check::no_comma,           8, -1, "lead.csv: refused: the header line holds no comma"},
      {Check::too_many_variables, 8, 500, "lead.csv: refused: the header names 500 variables, more than 499"},
      {Check::too_many_sites,     8004, 2, "lead.csv: refused: 2001 sites, more than 2000"},
      {Check::no_data_lines,      0, 2, "lead.csv: refused: no data line after the header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    Refusal why;
    why.check = c.check;
    why.data_lines = c.data_lines;
    why.variables = c.variables;
    const std::vector<std::string> lines = refusal_lines("lead.csv", why);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.first_line);
  }
}

// Lone CR line ends are the usual reason for a table that reads as a header
// alone: the advice names them.
TEST(RefusalLines, NoDataLinesNamesLoneCrLineEnds) {
  Refusal why;
  why.check = Refusal::Check::no_data_lines;
  std::string all;
  for (const std::string& line : refusal_lines("a.csv", why)) all += line + "\n";
  EXPECT_NE(all.find("lone CR"), std::string::npos) << all;
}

TEST(OutOfMemoryLine, NamesTheTableAndTheBootstrapWhenAskedFor) {
  EXPECT_EQ(out_of_memory_line("lead.csv", false),
            "lead.csv: out of memory: the system gave the program no more memory; close other programs");
  EXPECT_EQ(out_of_memory_line("lead.csv", true),
            "lead.csv: out of memory: the system gave the program no more memory; close other programs, or ask "
            "for fewer resamplings with --bootstrap");
}

}  // namespace
}  // namespace velmaro
