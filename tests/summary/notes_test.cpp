/*
 * Compares the notes a result record yields with the exact texts expected. A record with nothing
 * to note is the starting point, and each table case changes a few of its fields before notes()
 * reads it, so those tests need no analysis. Other tests check which notes the console repeats,
 * and run small or generated tables through the analyses of records.h to see that the notes also
 * arise from computed records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records.h"
#include "summary/summary.h"

namespace velmaro {
namespace {

// Files kept apart: the stem the name gives and the stem of the files.
void kept_apart(VariableResult& v, const char* given, const char* stem) {
  // The flag and both stems are set together because the expected text uses both. The stem of the
  // files is passed in, not worked out from the given one, and strcpy checks no length, so both
  // texts must fit their fields with the closing NUL.
  v.files.kept_apart = true;
  std::strcpy(v.files.given, given);
  std::strcpy(v.files.stem, stem);
}

// A record with nothing to note: ten sites, every level ended exactly.
VariableResult plain() {
  // The empty braces value-initialise the record, so a case starts without leftovers from another.
  // Ten sites keep the note on few sites away, as that one appears below 8.
  VariableResult v{};
  v.sites = 10;
  v.cf = 2.0f;
  v.cl = 95.0f;
  return v;
}

// The cases below rest on this: if the plain record had a note of its own, the lists they expect
// would no longer match.
TEST(Notes, NoneForAPlainRecord) { EXPECT_TRUE(notes(plain()).empty()); }

TEST(Notes, EachCaseHasItsText) {
  // The change is a plain function pointer, so the lambdas in the table can't capture anything. An
  // empty list in want means that the change must give no note at all.
  struct Case {
    const char* what;
    void (*set)(VariableResult&);
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"five sites", [](VariableResult& v) { v.sites = 5; },
       {"only 5 sites, fewer than the 8 recommended: the figures are rough"}},
      {"seven sites", [](VariableResult& v) { v.sites = 7; },
       {"only 7 sites, fewer than the 8 recommended: the figures are rough"}},
      {"one site", [](VariableResult& v) { v.sites = 1; },
       {"only 1 site, fewer than the 8 recommended: the figures are rough"}},
      {"eight sites are enough", [](VariableResult& v) { v.sites = 8; }, {}},
      {"sampling set to zero", [](VariableResult& v) { v.classical.sampling_set_to_zero = true; },
       {"classical sampling variance below zero, set to 0"}},
      {"geochemical set to zero", [](VariableResult& v) { v.classical.geochemical_set_to_zero = true; },
       {"classical geochemical variance below zero, set to 0"}},
      {"values not above zero", [](VariableResult& v) { v.classical.nonpositive_values = 3; },
       {"3 values zero or negative: no uncertainty factors"}},
      {"one value not above zero", [](VariableResult& v) { v.classical.nonpositive_values = 1; },
       {"1 value zero or negative: no uncertainty factors"}},
      {"cycle", [](VariableResult& v) {
         // The three values are the passes, the way the level ended and the cycle length: 41 and 2
         // appear in the text in that order. Index 0 is the analytical level, 1 the sampling level
         // and 2 the geochemical level.
         v.robust.level[2] = {41, LevelEnd::cycle, 2};
       }, {"robust geochemical level ended in a cycle of 2 states after 41 passes"}},
      {"bound", [](VariableResult& v) { v.robust.level[1] = {100000, LevelEnd::bound, 0}; },
       {"robust sampling level stopped at the bound of 100000 passes"}},
      {"scale not a number", [](VariableResult& v) { v.robust.level[0] = {0, LevelEnd::not_a_number, 0}; },
       {"robust analytical level ended on a scale that is not a number"}},
      {"tolerance is normal", [](VariableResult& v) { v.robust.level[2] = {9, LevelEnd::tolerance, 0}; }, {}},
      {"few degrees of freedom", [](VariableResult& v) {
         // The value 3.21 is below the limit of 4, but it counts only with computed set: the next
         // case leaves the flag out and expects no note.
         v.intervals.computed = true;
         v.intervals.dof_measurement = 3.21;
       }, {"effective degrees of freedom of the measurement variance 3.21, below 4: its intervals are wide"}},
      {"few degrees, intervals not computed", [](VariableResult& v) { v.intervals.dof_measurement = 3.21; }, {}},
      {"sampling interval", [](VariableResult& v) {
         // Two notes come from one record here. The 12 degrees of freedom stay above 4, so the
         // note on wide intervals does not join them, and the upper end 3.0814 is shown as 3.08.
         v.classical.sampling_set_to_zero = true;
         v.intervals.computed = true;
         v.intervals.dof_measurement = 12;
         v.intervals.sd_sampling = {0.0, 3.0814};
       }, {"classical sampling variance below zero, set to 0",
           "classical sampling SD 95 % interval 0 to 3.08: compatible with zero"}},
      {"values too small", [](VariableResult& v) { v.too_small = TooSmall::values; },
       {"values below about 1e-19 lose precision in single precision: give them in a smaller unit"}},
      {"differences too small", [](VariableResult& v) { v.too_small = TooSmall::differences; },
       {"differences between a sample's two analyses below about 1e-19 lose precision in single precision: "
        "give the values in a smaller unit"}},
      {"files kept apart", [](VariableResult& v) { kept_apart(v, "cu", "cu2"); },
       {"files cu2X.TXT and cu2P.DAT, as an earlier variable's files have the stem cu (letter case aside)"}},
      {"the combined file's stem", [](VariableResult& v) { kept_apart(v, "RESULTS", "RESULTS2"); },
       {"files RESULTS2X.TXT and RESULTS2P.DAT, as the stem RESULTS would name the combined file "
        "resultsX.txt (letter case aside)"}},
      {"a stem of punctuation only", [](VariableResult& v) { kept_apart(v, "", "2"); },
       {"files 2X.TXT and 2P.DAT, as an earlier variable's files have the stem  (letter case aside)"}},
      {"a stem that is not UTF-8", [](VariableResult& v) { kept_apart(v, "Bl\xE9", "Bl\xE9" "2"); },
       {"files Bl\xEF\xBF\xBD" "2X.TXT and Bl\xEF\xBF\xBD" "2P.DAT, as an earlier variable's files have the "
        "stem Bl\xEF\xBF\xBD (letter case aside)"}},
      {"in their order", [](VariableResult& v) {
         // Four notes at once fix their order: few sites, values too small, the robust level, then
         // the files. A new kind of note must leave this order as it is.
         v.sites = 5;
         v.too_small = TooSmall::values;
         v.robust.level[0] = {0, LevelEnd::not_a_number, 0};
         kept_apart(v, "cu", "cu2");
       }, {"only 5 sites, fewer than the 8 recommended: the figures are rough",
           "values below about 1e-19 lose precision in single precision: give them in a smaller unit",
           "robust analytical level ended on a scale that is not a number",
           "files cu2X.TXT and cu2P.DAT, as an earlier variable's files have the stem cu (letter case aside)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VariableResult v = plain();
    c.set(v);
    // Whole lists are compared, so an extra note, a missing one or a changed order fails as surely
    // as a wrong word.
    EXPECT_EQ(notes(v), c.want);
  }
}

// The console shows the notes on values too small and on files kept apart,
// the same texts in the same order.
TEST(ConsoleNotes, TooSmallAndFilesKeptApartOnly) {
  // Few sites and values not above zero do give notes, but not on the console, so the console list
  // must still be empty at this point.
  VariableResult v = plain();
  v.sites = 5;
  v.classical.nonpositive_values = 2;
  EXPECT_TRUE(console_notes(v).empty());
  v.too_small = TooSmall::differences;
  kept_apart(v, "Fe2O3", "Fe2O32");
  const std::vector<std::string> all = notes(v);
  // This has to be an ASSERT: with fewer than four notes the indexes 2 and 3 below would read past
  // the end of the list.
  ASSERT_EQ(all.size(), 4u);
  // The parentheses around the vector are needed, since the preprocessor would otherwise take the
  // comma inside the braces as separating macro arguments.
  EXPECT_EQ(console_notes(v), (std::vector<std::string>{all[2], all[3]}));
}

// A tiny table in units of 1e-22 through the analyses: the analytical part
// and U' are 0, and the note says why.
TEST(Notes, TinyValuesThroughTheAnalyses) {
  // Both tables hold the same numbers apart from the factor 1e-22. At the first site the two
  // analyses of sample 1 differ by about 0.02, which is 2e-24 in the tiny table. Its square,
  // 4e-48, is below the smallest positive float, about 1.4e-45, and becomes 0. The values
  // themselves are still ordinary floats.
  std::vector<SiteValues> tiny, plain_sites;
  for (int i = 0; i < 10; ++i) {
    const float c = 1.0f + 0.37f * static_cast<float>(i);
    plain_sites.push_back({c, c * 1.02f, c * 1.05f, c * 0.99f});
    tiny.push_back({c * 1e-22f, c * 1.02f * 1e-22f, c * 1.05f * 1e-22f, c * 0.99f * 1e-22f});
  }
  VariableResult t = analysed("Tiny", tiny, 2.0f, 95.0f);
  VariableResult p = analysed("Plain", plain_sites, 2.0f, 95.0f);
  EXPECT_EQ(t.too_small, TooSmall::values);
  EXPECT_EQ(p.too_small, TooSmall::no);
  EXPECT_EQ(t.robust.eu_rel, 0.0f);  // what single precision makes of them
  EXPECT_GT(p.robust.eu_rel, 1.0f);
  const std::string note = "values below about 1e-19 lose precision in single precision: give them in a smaller unit";
  const std::vector<std::string> nt = notes(t), np = notes(p);
  // Counting this one text leaves room for other notes that the analyses may give, while still
  // catching a note that appears twice.
  EXPECT_EQ(std::count(nt.begin(), nt.end(), note), 1);
  EXPECT_EQ(std::count(np.begin(), np.end(), note), 0);
}

TEST(Notes, NoneHoldsTheJoiningText) {
  // Fifty variables reach the special tables and the made-up intervals and level ends of the
  // generator, the last of which is at index 16, so notes of many kinds are searched.
  const TableSummary s = generated_summary(50);
  for (const VariableResult& v : s.results)
    for (const std::string& n : notes(v)) EXPECT_EQ(n.find("; "), std::string::npos) << n;
}

}  // namespace
}  // namespace velmaro
