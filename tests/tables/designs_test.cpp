/*
 * These tests feed small tables, written as text in memory, to read_table and look at what it
 * decides about each variable: the kind of design, its samples and analyses, the sites left out,
 * or a refusal. The same TableRead then goes to table_refusal_lines, design_lines and check_lines,
 * whose wording is compared in full or by its fixed parts. The name "t.csv" serves the messages
 * only; no file is opened. A test looks at the fault first, because the designs are read only
 * after a table was accepted.
 */
#include "tables/designs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/table_messages.h"

namespace velmaro {
namespace {

// Each design, note and refusal of a variable's values, as a small table.
TEST(Designs, OfEachVariable) {
  // One table and what its reading must give. The fields from kind to values_used are compared
  // only where fault is none, and differ only where it is TableFault::design; in the other rows
  // they are fillers.
  struct Case {
    const char* what;
    std::string text;
    std::string missing;
    TableFault fault;
    DesignKind kind;
    // An unbalanced design is reported with 0 analyses, since its samples do not share one number
    // of them; duplicates give 2 samples of 1.
    int samples, analyses;
    // Indexes into the sites in their order of appearance, from 0: {2} is site C after A and B.
    std::vector<std::uint32_t> left_out;
    // Values at the sites that stay in the analysis. Where site C holds 9 and 10 in its first
    // sample alone, it is left out and the count stays 8, not 10.
    long values_used;
    std::vector<std::string> differ;  // refused: the sites named
  };
  // Four rows a site, in the order S1A1, S1A2, S2A1, S2A2. Cases append rows for a site C to it,
  // so its last line must end with a line end.
  const std::string whole = "Cu,Site\n1,A\n2,A\n3,A\n4,A\n5,B\n6,B\n7,B\n8,B\n";
  // What counts is which samples hold a value, not only how many values there are. In "duplicate
  // samples only" A holds positions 1 and 3 and B positions 1 and 4, and both count as two samples
  // of one analysis. In "fewer than two sites left" B holds 5 and 6, both of its first sample, so
  // B drops out and A alone is too few.
  const Case cases[] = {
      {"balanced", whole, "", TableFault::none, DesignKind::balanced, 2, 2, {}, 8, {}},
      {"three values a site", "Cu,Site\n1,A\n2,A\n3,A\n,A\n5,B\n6,B\n7,B\n,B\n", "", TableFault::none,
       DesignKind::unbalanced, 2, 0, {}, 6, {}},
      {"a mix of three and four", "Cu,Site\n1,A\n2,A\n3,A\n4,A\n5,B\n,B\n7,B\n8,B\n", "", TableFault::none,
       DesignKind::unbalanced, 2, 0, {}, 7, {}},
      {"duplicate samples only", "Cu,Site\n1,A\n,A\n3,A\n,A\n5,B\n,B\n,B\n8,B\n", "", TableFault::none,
       DesignKind::duplicates, 2, 1, {}, 4, {}},
      {"--missing names a text", "Cu,Site\n1,A\n2,A\n3,A\nn.d.,A\n5,B\n6,B\n7,B\n n.d. ,B\n", "n.d.",
       TableFault::none, DesignKind::unbalanced, 2, 0, {}, 6, {}},
      {"without --missing n.d. is refused", "Cu,Site\n1,A\n2,A\n3,A\nn.d.,A\n5,B\n6,B\n7,B\n8,B\n", "",
       TableFault::bad_cells, DesignKind::balanced, 2, 2, {}, 0, {}},
      {"a site of one sample left out", whole + "9,C\n10,C\n,C\n,C\n", "", TableFault::none, DesignKind::balanced,
       2, 2, {2}, 8, {}},
      {"a site of no value left out", whole + ",C\n,C\n,C\n,C\n", "", TableFault::none, DesignKind::balanced, 2, 2,
       {2}, 8, {}},
      {"fewer than two sites left", "Cu,Site\n1,A\n2,A\n3,A\n,A\n5,B\n6,B\n,B\n,B\n", "", TableFault::design,
       DesignKind::balanced, 2, 2, {}, 0, {"B"}},
      {"long, 3 samples x 2 analyses",
       "Site,Sample,Rep,Cu\nA,1,1,1\nA,1,2,2\nA,2,1,3\nA,2,2,4\nA,3,1,5\nA,3,2,6\n"
       "B,1,1,1\nB,1,2,2\nB,2,1,3\nB,2,2,4\nB,3,1,5\nB,3,2,6\n",
       "", TableFault::none, DesignKind::extended, 3, 2, {}, 12, {}},
      {"long, a site of 2 samples among sites of 3",
       "Site,Sample,Rep,Cu\nA,1,1,1\nA,1,2,2\nA,2,1,3\nA,2,2,4\nA,3,1,5\nA,3,2,6\n"
       "B,1,1,1\nB,1,2,2\nB,2,1,3\nB,2,2,4\nB,3,1,5\nB,3,2,6\nC,1,1,1\nC,1,2,2\nC,2,1,3\nC,2,2,4\n",
       "", TableFault::design, DesignKind::balanced, 2, 2, {}, 0, {"C"}},
      {"wide, 2 samples x 3 analyses", "Site,Cu S1A1,Cu S1A2,Cu S1A3,Cu S2A1,Cu S2A2,Cu S2A3\nA,1,2,3,4,5,6\nB,1,2,3,4,5,7\n",
       "", TableFault::none, DesignKind::extended, 2, 3, {}, 12, {}},
      {"wide, three samples of one analysis", "Site,Cu S1A1,Cu S2A1,Cu S3A1\nA,1,2,3\nB,1,2,4\n", "",
       TableFault::design, DesignKind::balanced, 2, 2, {}, 0, {"A", "B"}},
      {"wide, three-value design without S2A2 columns", "Site,Cu S1A1,Cu S1A2,Cu S2A1\nA,1,2,3\nB,1,2,4\n", "",
       TableFault::none, DesignKind::unbalanced, 2, 0, {}, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableChoices choice;
    choice.missing = c.missing;
    TableRead t;
    read_table(c.text, choice, t);
    ASSERT_EQ(t.fault, c.fault);
    if (c.fault == TableFault::design) {
      EXPECT_EQ(t.subject, "Cu");
      EXPECT_EQ(t.found, c.differ);
      // rfind with position 0 matches at the start only, so this asks whether the first line
      // begins with the text; the reason after it differs from case to case.
      EXPECT_EQ(table_refusal_lines("t.csv", t)[0].rfind("t.csv: refused: variable \"Cu\": ", 0), 0u);
      continue;
    }
    // Unreadable cells end the reading with a refusal, so there is no design to compare.
    if (c.fault != TableFault::none) continue;
    // Each table here has the one variable Cu; the check must stop the test, as the next line
    // takes the first design.
    ASSERT_EQ(t.designs.size(), 1u);
    const VariableDesign& d = t.designs[0];
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.samples, c.samples);
    EXPECT_EQ(d.analyses, c.analyses);
    EXPECT_EQ(d.left_out, c.left_out);
    EXPECT_EQ(d.values_used, c.values_used);
  }
}

TEST(Designs, RefusalNamesTheSitesAndTheirLines) {
  TableRead t;
  read_table(
      "Site,Sample,Rep,Cu\nA,1,1,1\nA,1,2,2\nA,2,1,3\nA,2,2,4\nA,3,1,5\nA,3,2,6\n"
      "B,1,1,1\nB,1,2,2\nB,2,1,3\nB,2,2,4\nB,3,1,5\nB,3,2,6\nC,1,1,1\nC,1,2,2\nC,2,1,3\nC,2,2,4\n",
      {}, t);
  ASSERT_EQ(t.fault, TableFault::design);
  const std::vector<std::string> lines = table_refusal_lines("t.csv", t);
  EXPECT_EQ(lines[0],
            "t.csv: refused: variable \"Cu\": 1 site differs from the others' 3 samples of 2 analyses: \"C\" (line 14)");
  EXPECT_NE(lines.back().find("--variables"), std::string::npos);
}

// The robust analysis takes at most 8000 values a level (four a site of
// 2000 sites): 3 samples x 2 analyses fit at 1333 sites, not at 1334. The
// 2 x 2 table fits at any size the reader takes.
TEST(Designs, ALargerDesignFitsTheLevelsOfTheRobustAnalysisOrIsRefused) {
  // One row of six values a site, the last one differing between sites. 1333 sites hold 7998
  // values, 1334 hold 8004, so the two calls below stand on either side of 8000.
  const auto wide = [](int sites) {
    std::string text = "Site,Cu S1A1,Cu S1A2,Cu S2A1,Cu S2A2,Cu S3A1,Cu S3A2\n";
    for (int i = 1; i <= sites; ++i) text += "P" + std::to_string(i) + ",1,2,3,4,5," + std::to_string(i) + "\n";
    return text;
  };
  TableRead t;
  read_table(wide(1333), {}, t);
  ASSERT_EQ(t.fault, TableFault::none);
  EXPECT_EQ(t.designs[0].kind, DesignKind::extended);
  // Read into the same TableRead: the result of the accepted table must give way to the refusal.
  read_table(wide(1334), {}, t);
  ASSERT_EQ(t.fault, TableFault::design_too_large);
  EXPECT_EQ(table_refusal_lines("t.csv", t),
            (std::vector<std::string>{
                "t.csv: refused: variable \"Cu\": 1334 sites of 3 samples of 2 analyses hold 8004 values, more than "
                "the 8000 the robust analysis takes at a level",
                "  analyse at most 1333 sites of this design in one table (split the table by sites), or leave the "
                "variable out with --variables"}));
}

TEST(Designs, ConsoleLinesAndNotes) {
  TableRead t;
  read_table(
      "Cu,Pb,Zn,Site\n1,1,1,A\n2,2,2,A\n3,3,3,A\n4,,4,A\n5,5,5,B\n6,6,6,B\n7,7,7,B\n8,,8,B\n"
      "9,9,9,C\n1,1,1,C\n2,,2,C\n3,,3,C\n",
      {}, t);
  ASSERT_EQ(t.fault, TableFault::none);
  // Pb has an empty fourth cell at A and B, and at C only 9 and 1, both of the first sample. C is
  // therefore left out of Pb, which leaves 2 of 3 sites, while Cu and Zn hold all four values
  // everywhere and share one line.
  EXPECT_EQ(design_lines(t), (std::vector<std::string>{
                                 "  Pb: 3 values at 2 of 3 sites (unbalanced)",
                                 "  note: Pb: 1 site left out, fewer than two samples holding a value: \"C\"",
                                 "  the other 2 variables: 4 values at every site (balanced 2 x 2)",
                             }));
  EXPECT_EQ(check_lines(t, 1), (std::vector<std::string>{"  site \"A\": Cu S1A1 1 S1A2 2 S2A1 3 S2A2 4"}));
  // A whole balanced table says nothing more.
  read_table("Cu,Site\n1,A\n2,A\n3,A\n4,A\n5,B\n6,B\n7,B\n8,B\n", {}, t);
  // The TableRead still held the notes on Pb before this reading, so an empty result also shows
  // that none of them stayed behind.
  EXPECT_TRUE(design_lines(t).empty());
}

// The same values in the long and the wide layout, a value not there in
// each: the same table of values.
TEST(Designs, LongAndWideAlike) {
  TableRead l;
  TableRead w;
  // B's rows stand out of order, 7, 6, 5, 8, and must land by their labels at positions 3, 2, 1,
  // 4. A has no row for its second sample's second analysis, which the wide table writes as an
  // empty last cell.
  read_table("Site,Sample,Rep,Cu\nA,1,1,1.5\nA,1,2,2\nA,2,1,3\nB,2,1,7\nB,1,2,6\nB,1,1,5\nB,2,2,8\n", {}, l);
  read_table("Site,Cu S1A1,Cu S1A2,Cu S2A1,Cu S2A2\nA,1.5,2,3,\nB,5,6,7,8\n", {}, w);
  ASSERT_EQ(l.fault, TableFault::none);
  ASSERT_EQ(w.fault, TableFault::none);
  for (std::size_t i = 0; i < 2; ++i)
    for (int p = 1; p <= 4; ++p) {
      const float a = l.value(i, 0, p);
      const float b = w.value(i, 0, p);
      // Absence is compared by itself and the numbers only where there is one, so the test does
      // not depend on how an absent value is stored.
      EXPECT_EQ(is_absent(a), is_absent(b));
      if (!is_absent(a)) {
        EXPECT_EQ(a, b);
      }
    }
  // The loop would also pass if both readings were wrong in the same way; this pins the gap to the
  // position whose row is not there.
  EXPECT_TRUE(is_absent(l.value(0, 0, 4)));
  EXPECT_EQ(l.designs[0].kind, DesignKind::unbalanced);
}

}  // namespace
}  // namespace velmaro
