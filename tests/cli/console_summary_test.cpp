#include "cli/console_summary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/fpenv.h"

namespace velmaro {
namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A variable's figures, the rest of the record zero. The values are picked
// for the rounding to 4 significant digits (to nearest on the exact binary
// value, ties to even, worked out by hand): 12.3456 -> 12.35; 9.87f ->
// 9.870 (trailing zeros kept); 7.45f is 7.4499998... -> 7.450.
VariableResult figures() {
  VariableResult r{};
  r.sites = 24;
  r.robust.eu_rel = 12.3456f;
  r.robust.urel[0] = 9.87f;   // sampling
  r.robust.urel[1] = 7.5f;    // analytical
  r.robust.urel[2] = 12.34f;  // measurement: not shown (eu_rel is)
  r.robust.share[0] = 80.25f;
  r.robust.share[1] = 12.3f;
  r.robust.share[2] = 7.45f;
  r.classical.urel[0] = 1.0f;  // not shown
  r.classical.urel[1] = 2.0f;  // not shown
  r.classical.urel[2] = 13.0f;
  return r;
}

ConsoleTable summary_of(const std::vector<VariableResult>& results, const std::vector<std::string>& names) {
  ConsoleTable t;
  t.table = "lead.csv";
  t.folder = "lead-results";
  t.sites = 24;
  t.results = results.data();
  t.names = names.data();
  t.variables = static_cast<int>(results.size());
  return t;
}

TEST(ConsoleSummary, OneVariable) {
  const std::vector<VariableResult> results = {figures()};
  const std::vector<std::string> names = {"Cu"};
  const std::vector<std::string> expected = {
      "lead.csv: 24 sites, 1 variable; results in lead-results",
      "U' = expanded relative uncertainty for one sample, % of mean; k = 2, P = 95 %",
      "                robust U' %         robust shares %   classical",
      "variable       U'   samp.   anal.   geo. samp. anal.         U'",
      "Cu          12.35   9.870   7.500  80.25 12.30 7.450      13.00",
  };
  EXPECT_EQ(console_summary(summary_of(results, names)), expected);
}

// --digits: 2 to 9 significant digits; a column widens for its widest
// figure, and the title lines with it.
TEST(ConsoleSummary, DigitsWidenTheColumns) {
  const std::vector<VariableResult> results = {figures()};
  const std::vector<std::string> names = {"Cu"};
  struct Row {
    int digits;
    const char* titles;
    const char* row;
  };
  const Row rows[] = {
      {2, "variable       U'   samp.   anal.   geo. samp. anal.         U'",
          "Cu             12     9.9     7.5     80    12   7.4         13"},
      {9, "variable          U'      samp.      anal.        geo.      samp.      anal.          U'",
          "Cu        12.3456001 9.86999989 7.50000000  80.2500000 12.3000002 7.44999981  13.0000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.digits);
    ConsoleTable t = summary_of(results, names);
    t.digits = r.digits;
    const std::vector<std::string> lines = console_summary(t);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], r.titles);
    EXPECT_EQ(lines[4], r.row);
  }
}

// The notes after the rows: few sites for the table; per variable a level
// ended by a cycle or the bound, the outliers, a measurement not fit for
// purpose; after notes_shown variables the rest counted.
TEST(ConsoleSummary, NotesThatChangeWhatToDo) {
  std::vector<VariableResult> results(3, figures());
  results[0].robust.level[1] = {41, LevelEnd::cycle, 2};
  results[1].detail.computed = true;
  Outlier o;
  o.level = 0, o.site = 12, o.sample = 2, o.size = 7.345;
  results[1].detail.outliers = {o, o};
  results[2].robust.share[measurement] = 35.5f;
  const std::vector<std::string> names = {"Cu", "Pb", "Zn"};
  ConsoleTable t = summary_of(results, names);
  t.sites = 5;
  const std::vector<std::string> lines = console_summary(t);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[7], "note: only 5 sites, fewer than the 8 recommended: the figures are rough");
  EXPECT_EQ(lines[8], "note: Cu: robust sampling level ended in a cycle after 41 passes");
  EXPECT_EQ(lines[9], "note: Pb: 2 outliers, the largest 7.34 scales (analytical, site 12 sample 2)");
  EXPECT_EQ(lines[10], "note: Zn: not fit for purpose: measurement 35.50 % of the variance, above 20 %");
  // Many variables with notes: the first notes_shown, the rest counted.
  std::vector<VariableResult> many(notes_shown + 3, results[2]);
  std::vector<std::string> many_names(many.size(), "V");
  ConsoleTable m = summary_of(many, many_names);
  const std::vector<std::string> all = console_summary(m);
  EXPECT_EQ(all.back(), "note: 3 more variables with notes: see summary.csv and report.html");
  // Site names: each its own (in any order), then one that an earlier site
  // has too.
  struct Ids {
    std::vector<std::string> ids;
    const char* note;  // "" for none
  };
  const Ids cases[] = {
      {{"1", "2", "5", "10"}, ""},
      {{"S03", "S01", "S02"}, ""},
      {{"1", "2", "2", "3"}, "note: site 3 has the name \"2\" of site 2 again: rows possibly out of order; each site's four rows must follow one another"},
      {{"A", "B", "C", "A"}, "note: site 4 has the name \"A\" of site 1 again: rows possibly out of order; each site's four rows must follow one another"},
  };
  for (const Ids& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<VariableResult> one = {figures()};
    const std::vector<std::string> one_name = {"Cu"};
    ConsoleTable x = summary_of(one, one_name);
    x.site_names = c.ids.data();
    x.site_count = static_cast<int>(c.ids.size());
    const std::vector<std::string> got = console_summary(x);
    if (*c.note == '\0') EXPECT_EQ(got.size(), 5u);
    else EXPECT_EQ(got.back(), c.note);
  }
}

TEST(ConsoleSummary, KAndPAsTyped) {
  const std::vector<VariableResult> results = {figures()};
  const std::vector<std::string> names = {"Cu"};
  ConsoleTable t = summary_of(results, names);
  t.cf = 1.96f;
  t.cl = 99.73f;
  t.sites = 1;
  const std::vector<std::string> lines = console_summary(t);
  EXPECT_EQ(lines[0], "lead.csv: 1 site, 1 variable; results in lead-results");
  EXPECT_EQ(lines[1], "U' = expanded relative uncertainty for one sample, % of mean; k = 1.96, P = 99.73 %");
}

TEST(ConsoleSummary, NoVariablesNoTable) {
  ConsoleTable t;
  t.table = "data/empty.csv";
  t.folder = "data/empty-results";
  EXPECT_EQ(console_summary(t),
            std::vector<std::string>{"data/empty.csv: 0 sites, 0 variables; results in data/empty-results"});
}

TEST(ConsoleSummary, BootstrapIntervalOfTheRobustU) {
  std::vector<VariableResult> results = {figures(), figures()};
  results[0].bootstrap.replicates = 1000;
  results[0].bootstrap.seed = 12345;
  results[0].bootstrap.urel_measurement = {10.5, 14.245};  // as a float 14.2449998... (Python: decimal.Decimal of the float): 14.24
  results[0].intervals.computed = true;                    // the classical one is not shown
  results[0].intervals.urel_measurement = {1.0, 2.0};
  results[1].robust.eu_rel = nan;  // no bootstrap for this one: its interval is "-"
  const std::vector<std::string> names = {"Cu", "Pb"};
  const std::vector<std::string> expected = {
      "lead.csv: 24 sites, 2 variables; results in lead-results",
      "U' = expanded relative uncertainty for one sample, % of mean; k = 2, P = 95 %",
      "interval of U' at P: bootstrap of the robust U', 1000 resamplings, seed 12345",
      "                robust U' %         robust shares %   classical     interval",
      "variable       U'   samp.   anal.   geo. samp. anal.         U'      low    high",
      "Cu          12.35   9.870   7.500  80.25 12.30 7.450      13.00    10.50   14.24",
      "Pb              -   9.870   7.500  80.25 12.30 7.450      13.00        -       -",
  };
  EXPECT_EQ(console_summary(summary_of(results, names)), expected);
}

TEST(ConsoleSummary, ClassicalIntervalWithoutBootstrap) {
  std::vector<VariableResult> results = {figures()};
  results[0].intervals.computed = true;
  results[0].intervals.urel_measurement = {10.125, 21.0};  // 10.125 is a tie in binary: 10.12
  const std::vector<std::string> names = {"Cu"};
  const std::vector<std::string> lines = console_summary(summary_of(results, names));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "interval of U' at P: confidence interval of the classical U'");
  EXPECT_EQ(lines[5], "Cu          12.35   9.870   7.500  80.25 12.30 7.450      13.00    10.12   21.00");
}

// Not a number "-", infinity "Inf"; a figure too wide for its column
// widens it (123456 to 4 digits is 123500; 1e300 as a float is infinity).
TEST(ConsoleSummary, SpecialValuesKeepTheirColumns) {
  std::vector<VariableResult> results = {figures()};
  results[0].robust.eu_rel = 123456.0f;  // too wide for F7.2
  results[0].robust.urel[0] = inf;
  results[0].robust.urel[1] = -nan;      // NaN shows without a sign
  results[0].robust.share[0] = 100.0f;
  results[0].robust.share[1] = 0.0f;
  results[0].robust.share[2] = 0.04f;
  results[0].classical.urel[2] = -2.5f;  // a negative mean
  results[0].intervals.computed = true;
  results[0].intervals.urel_measurement = {-std::numeric_limits<double>::infinity(), 1e300};
  const std::vector<std::string> names = {"Cu"};
  const std::vector<std::string> lines = console_summary(summary_of(results, names));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "Cu         123500     Inf       -  100.0     0 0.04000     -2.500     -Inf     Inf");
}

// The column of a title line or a row after the name column, by display
// characters: every row and both title lines are as wide, and a column's
// right edge is where its title ends.
std::string after_name(const std::string& line, const std::string& name, int name_width) {
  const std::string shown = shown_name(name, name_width_max);
  return line.substr(shown.size() + static_cast<std::size_t>(name_width - shown_width(shown)));
}

TEST(ConsoleSummary, ManyVariablesWithLongNamesStayAligned) {
  // 499 variables, the most a table holds: names short and long, UTF-8 and
  // Latin-1, one with a tab; values large, small, NaN.
  const std::string kinds[] = {
      "Cu",
      "Lead_total_digest_aqua_regia_ICP-MS",               // cut to 21 + "..."
      "Blei_gesamt_K\xC3\xB6nigswasseraufschluss_ICP",     // UTF-8: cut by characters
      "Zink_K\xF6nigswasser_gesamt_ICP-OES_2024",          // Latin-1: cut by bytes
      "exactly_24_characters_ok",
      "Ni\tdissolved",
  };
  std::vector<VariableResult> results;
  std::vector<std::string> names;
  for (int v = 0; v < 499; ++v) {
    names.push_back(kinds[v % 6] + (v % 6 == 0 ? std::to_string(v) : ""));
    VariableResult r = figures();
    r.robust.eu_rel = v % 7 == 0 ? nan : static_cast<float>(v) * 3.25f;
    r.robust.share[0] = v % 11 == 0 ? nan : 100.0f - static_cast<float>(v % 100);
    r.classical.urel[2] = static_cast<float>(v) / 7.0f;
    r.bootstrap.replicates = v % 5 == 0 ? 0 : 200;
    r.bootstrap.urel_measurement = {static_cast<double>(v) / 3.0, static_cast<double>(v) * 2.0};
    results.push_back(r);
  }
  const std::vector<std::string> lines = console_summary(summary_of(results, names));
  // 1. Table line, units, interval, titles, the rows, the titles again.
  ASSERT_EQ(lines.size(), 3u + 2u + 499u + 2u);
  EXPECT_EQ(lines[0], "lead.csv: 24 sites, 499 variables; results in lead-results");
  EXPECT_EQ(lines[504], lines[3]);
  EXPECT_EQ(lines[505], lines[4]);
  // 2. The name column: as wide as the widest shown name, 24.
  const std::string& titles = lines[4];
  EXPECT_EQ(titles.substr(0, 33), "variable" + std::string(23, ' ') + "U'");
  const std::string title_columns = titles.substr(24);
  std::vector<std::size_t> edges;  // the last character of every column title
  for (std::size_t i = 0; i < title_columns.size(); ++i)
    if (title_columns[i] != ' ' && (i + 1 == title_columns.size() || title_columns[i + 1] == ' '))
      edges.push_back(i);
  ASSERT_EQ(edges.size(), 9u);
  // 3. Every row: its name as shown, then the columns, each right-aligned to
  //    its title's end and ended by a blank or the end of the row.
  for (int v = 0; v < 499; ++v) {
    SCOPED_TRACE(v);
    const std::string& row = lines[5 + static_cast<std::size_t>(v)];
    const std::string shown = shown_name(names[static_cast<std::size_t>(v)], name_width_max);
    ASSERT_EQ(row.compare(0, shown.size(), shown), 0);
    EXPECT_LE(shown_width(shown), name_width_max);
    const std::string columns = after_name(row, names[static_cast<std::size_t>(v)], 24);
    ASSERT_EQ(columns.size(), title_columns.size()) << row;
    for (const std::size_t e : edges) {
      EXPECT_NE(columns[e], ' ') << row;
      if (e + 1 < columns.size()) {
        EXPECT_EQ(columns[e + 1], ' ') << row;
      }
    }
  }
  // 4. The names and the values that are not numbers, as they show.
  EXPECT_EQ(lines[5].substr(0, 24), "Cu0" + std::string(21, ' '));  // v = 0: U' NaN
  EXPECT_EQ(lines[5].substr(24, 9), "        -");
  EXPECT_EQ(lines[6].substr(0, 24), "Lead_total_digest_aqu...");
  EXPECT_EQ(lines[7].substr(0, 25), "Blei_gesamt_K\xC3\xB6nigswas...");
  EXPECT_EQ(lines[8].substr(0, 24), "Zink_K\xF6nigswasser_ges...");
  EXPECT_EQ(lines[9].substr(0, 24), "exactly_24_characters_ok");
  EXPECT_EQ(lines[10].substr(0, 24), "Ni?dissolved            ");
}

TEST(ConsoleSummary, TitlesAgainOnlyUnderLongTables) {
  for (const int n : {titles_again_after, titles_again_after + 1}) {
    SCOPED_TRACE(n);
    const std::vector<VariableResult> results(static_cast<std::size_t>(n), figures());
    const std::vector<std::string> names(static_cast<std::size_t>(n), "Cu");
    const std::vector<std::string> lines = console_summary(summary_of(results, names));
    const std::size_t again = n > titles_again_after ? 2 : 0;
    ASSERT_EQ(lines.size(), 4u + static_cast<std::size_t>(n) + again);
    EXPECT_EQ(lines.back(), again != 0 ? lines[3] : lines[3 + static_cast<std::size_t>(n)]);
  }
}

// The notes on values too small and on files kept apart follow the rows
// (and the titles again), each naming its variable as its row does.
TEST(ConsoleSummary, NotesAfterTheRows) {
  std::vector<VariableResult> results = {figures(), figures(), figures()};
  results[1].too_small = TooSmall::values;
  results[1].sites = 3;  // a note of the summary files only
  results[2].files.kept_apart = true;
  std::strcpy(results[2].files.given, "Cu");
  std::strcpy(results[2].files.stem, "cu2");
  const std::vector<std::string> names = {"Cu", "Tiny\tvalues", "cu"};
  const std::vector<std::string> lines = console_summary(summary_of(results, names));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4].substr(0, 2), "Cu");
  EXPECT_EQ(lines[6].substr(0, 2), "cu");
  EXPECT_EQ(lines[7], "note: Tiny?values: values below about 1e-19 lose precision in single precision: give them in "
                      "a smaller unit");
  EXPECT_EQ(lines[8], "note: cu: files cu2X.TXT and cu2P.DAT, as an earlier variable's files have the stem Cu "
                      "(letter case aside)");
}

TEST(ConsoleSummary, LeavesTheFloatingPointFlagsAsTheyWere) {
  std::vector<VariableResult> results = {figures()};
  results[0].bootstrap.replicates = 10;
  results[0].bootstrap.urel_measurement = {4.9e-320, 1.0};  // subnormal: the denormal flag
  const std::vector<std::string> names = {"Cu"};
  ConsoleTable t = summary_of(results, names);
  t.cf = 1e-40f;  // subnormal
  fp_clear();
  const std::vector<std::string> lines = console_summary(t);
  EXPECT_EQ(fp_flags(), 0u);
  EXPECT_EQ(lines[1], "U' = expanded relative uncertainty for one sample, % of mean; k = 1e-40, P = 95 %");
  EXPECT_EQ(lines[5].substr(lines[5].size() - 16), "       0   1.000");
}

TEST(ShownName, CutWithAnEllipsisByCharacters) {
  struct Case {
    std::string name;
    std::string shown;
    int width;
  };
  const std::string e_acute = "\xC3\xA9";
  const Case cases[] = {
      {"Cu",                                         "Cu",                                  2},
      {"",                                           "",                                    0},
      {"exactly_24_characters_ok",                   "exactly_24_characters_ok",            24},
      {"exactly_25_characters_cut",                  "exactly_25_characters...",            24},
      {"Blei_gesamt_K\xC3\xB6nigswasseraufschluss",  "Blei_gesamt_K\xC3\xB6nigswas...",     24},  // UTF-8: o-umlaut is one
      {"Zink_K\xF6nigswasser_gesamt_ICP-OES",        "Zink_K\xF6nigswasser_ges...",         24},  // Latin-1: bytes
      {"Hg_\xF0\x9F\x98\x80" + std::string(21, '_'),  "Hg_\xF0\x9F\x98\x80" + std::string(17, '_') + "...", 24},  // a four-byte character is one
      {std::string(20, 'a') + e_acute + e_acute + e_acute + e_acute + e_acute,
                                                     std::string(20, 'a') + e_acute + "...", 24},  // cut between characters
      {"Cu\tdissolved",                              "Cu?dissolved",                        12},
      {std::string("a\0b", 3),                       "a?b",                                 3},
      {"\xC3",                                       "\xC3",                                1},   // a broken sequence: a byte
      {"Cr_\xED\xA0\x80",                            "Cr_\xED\xA0\x80",                     6},   // a surrogate's bytes: no character
      {"Ni_\xE0\x81\x81",                            "Ni_\xE0\x81\x81",                     6},   // an overlong form: bytes too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_name(c.name, name_width_max), c.shown);
    EXPECT_EQ(shown_width(shown_name(c.name, name_width_max)), c.width);
  }
}

}  // namespace
}  // namespace velmaro
