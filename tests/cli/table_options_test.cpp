/*
 * Checks how command-line arguments become table choices, and how a table's reading is told to the
 * user. Argument lists go through parse_options and come back as options or as a usage error with
 * its exact text. Table text goes through read_table into one TableRead, from which the message
 * functions build their lines.
 */
#include "cli/table_options.h"

#include <gtest/gtest.h>

#include "cli/options.h"
#include "cli/table_messages.h"

namespace velmaro {
namespace {

TEST(TableOptions, ValuesAndMistakes) {
  // Both spellings of a value are covered: "--site=Point" carries its own, the others take the
  // next argument.
  const Parsed p = parse_options({"--layout", "long", "--site=Point", "--sample", "Dup", "--analysis", "Run",
                                  "--variables", "Zn,Cu", "--separator", "tab", "--decimal", ",",
                                  "--summary-separator", ";", "--check", "t.csv"});
  ASSERT_EQ(p.action, Action::run);
  const Options& o = p.options;
  EXPECT_EQ(o.choices.layout, Layout::long_rows);
  EXPECT_EQ(o.choices.site, "Point");
  EXPECT_EQ(o.choices.sample, "Dup");
  EXPECT_EQ(o.choices.analysis, "Run");
  EXPECT_EQ(o.choices.variables, (std::vector<std::string>{"Zn", "Cu"}));
  EXPECT_EQ(o.choices.separator, '\t');
  EXPECT_EQ(o.choices.decimal, ',');
  EXPECT_EQ(o.summary_separator, ';');
  EXPECT_TRUE(o.check);
  struct Bad {
    std::vector<std::string> args;
    const char* error;
  };
  // Each row holds one mistake and still names a table, so the error can't come from a missing
  // file name.
  const Bad bad[] = {
      {{"--layout", "tall", "t.csv"}, "--layout: \"tall\" is not stacked, wide or long"},
      {{"--separator", "|", "t.csv"}, "--separator: \"|\" is not , ; or tab"},
      {{"--decimal", "x", "t.csv"}, "--decimal: \"x\" is not . or ,"},
      {{"--variables", "Cu,,Pb", "t.csv"}, "--variables: an empty name in \"Cu,,Pb\""},
      {{"--site=", "t.csv"}, "--site: the value is empty"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.error);
    const Parsed q = parse_options(b.args);
    EXPECT_EQ(q.action, Action::usage_error);
    EXPECT_EQ(q.error, b.error);
  }
}

TEST(TableMessages, LineAndRefusals) {
  TableRead t;
  // No sample or analysis column here, so the site's four rows take their places in order: 1,5 is
  // S1A1 and 1,8 is S2A2.
  read_table("Cu;Note;Site\nppm;;\n1,5;a;S1\n1,6;b;S1\n1,7;c;S1\n1,8;d;S1\n", {}, t);
  ASSERT_EQ(t.fault, TableFault::none);
  EXPECT_EQ(table_line("t.csv", t),
            "t.csv: stacked layout, separator ';', decimal comma, UTF-8; site column \"Site\"; variable \"Cu\"; "
            "passed over: \"Note\"; units row (line 2) passed over; 1 site");
  EXPECT_EQ(check_lines(t, 3), (std::vector<std::string>{"  site \"S1\": Cu S1A1 1.5 S1A2 1.6 S2A1 1.7 S2A2 1.8"}));

  // Twenty cells named, then how many more, and what to do.
  std::string text = "Cu,Site\n";
  for (int k = 0; k < 24; ++k) text += "<0.5,S\n";
  read_table(text, {}, t);
  ASSERT_EQ(t.fault, TableFault::bad_cells);
  const std::vector<std::string> lines = table_refusal_lines("t.csv", t);
  // One heading, 20 cells, the "more" line and the advice make 23; stopping here on a mismatch
  // keeps the indexes below in range.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "t.csv: refused: 24 cells are not values:");
  EXPECT_EQ(lines[1], "  line 2, column \"Cu\": \"<0.5\" (below a limit, not the measured value)");
  EXPECT_EQ(lines[21], "  and 4 more");
  EXPECT_NE(lines[22].find("--variables"), std::string::npos);

  // Four rows, yet not a full design: the last repeats sample 1, analysis 1, and S2A2 never comes.
  read_table("Site,Sample,Rep,Cu\nP,1,1,1\nP,1,2,1\nP,2,1,1\nP,1,1,2\n", {}, t);
  EXPECT_EQ(table_refusal_lines("t.csv", t)[0], "t.csv: refused: site \"P\" has S1A1 2 rows, S1A2 1 row, S2A1 1 row, S2A2 missing");
}

}  // namespace
}  // namespace velmaro
