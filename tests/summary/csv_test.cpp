/*
 * Checks the summary's CSV text against fixed expectations and against the text reports. The first
 * tests build a record with one value in every figure, wrap it in a one-variable summary and look
 * cells up by column name, which covers the header, quoting, number texts, empty cells, notes and
 * floating-point flags. The last test analyses the tables of stored runs again, reads each figure
 * back from its CSV cell, prints it as a report field and compares that with the stored report. A
 * new report figure therefore needs its line in the table of places to be compared.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fpenv.h"
#include "records.h"
#include "summary/columns.h"
#include "summary/summary.h"
#include "text/fields.h"

namespace velmaro {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// The header row, as the summary's users were promised it.
constexpr const char* header =
    "variable,sites,k,confidence_pct,"
    "c_mean,c_sd_geochemical,c_sd_sampling,c_sd_analytical,c_sd_measurement,c_sd_total,"
    "c_var_geochemical,c_var_sampling,c_var_analytical,c_var_measurement,"
    "c_share_geochemical_pct,c_share_sampling_pct,c_share_analytical_pct,c_share_measurement_pct,"
    "c_urel_sampling_pct,c_urel_analytical_pct,c_urel_measurement_pct,"
    "c_ufactor_sampling,c_ufactor_analytical,c_ufactor_measurement,"
    "r_mean,r_sd_geochemical,r_sd_sampling,r_sd_analytical,r_sd_measurement,r_sd_total,"
    "r_var_geochemical,r_var_sampling,r_var_analytical,r_var_measurement,"
    "r_share_geochemical_pct,r_share_sampling_pct,r_share_analytical_pct,r_share_measurement_pct,"
    "r_urel_sampling_pct,r_urel_analytical_pct,r_urel_measurement_pct,"
    "r_u_one_sample,r_eu_one_sample,r_u_site,r_eurel_site_pct,"
    "r_ufactor_sampling,r_ufactor_analytical,r_ufactor_measurement,"
    "r_outliers_analytical,r_outliers_sampling,r_outliers_geochemical,fit_for_purpose,"
    "c_sd_analytical_lo,c_sd_analytical_hi,c_sd_sampling_lo,c_sd_sampling_hi,"
    "c_sd_measurement_lo,c_sd_measurement_hi,c_urel_measurement_lo,c_urel_measurement_hi,"
    "c_dof_measurement,c_k_t,c_urel_measurement_kt,"
    "r_sd_measurement_lo,r_sd_measurement_hi,r_urel_measurement_lo,r_urel_measurement_hi,"
    "r_share_geochemical_lo,r_share_geochemical_hi,r_share_sampling_lo,r_share_sampling_hi,"
    "r_share_analytical_lo,r_share_analytical_hi,bootstrap_replicates,bootstrap_seed,"
    "notes,design,sites_used,values_used,k1,k2,k3\n";

// Kept as a number of its own, not derived from the header: HeaderIsExact holds the two together,
// so a change of columns has to be made in both places.
constexpr std::size_t column_count = 82;

// A record whose every figure is `x`.
VariableResult filled(float x) {
  // The braces zero whatever has no initial value of its own, so a test starts from a known record
  // and sets only what it is about.
  VariableResult v{};
  // The field is copied by length with no terminator, so the literal is padded with blanks and
  // must hold at least field_length characters.
  std::memcpy(v.field, "Cu                ", field_length);
  v.sites = 10;
  v.classical.ybar = v.robust.am = x;
  for (int k = 0; k < 4; ++k)
    v.classical.sd[k] = v.classical.var[k] = v.classical.share[k] = v.robust.sd[k] = v.robust.var[k] =
        v.robust.share[k] = x;
  // Three values, not four: the header has no geochemical column for the relative uncertainties or
  // the uncertainty factors.
  for (int k = 0; k < 3; ++k) v.classical.urel[k] = v.classical.ufactor[k] = v.robust.urel[k] = x;
  v.classical.sd_total = v.robust.sd_total = v.robust.u = v.robust.eu = v.robust.eu_rel =
      v.robust.u_site = v.robust.eu_site_rel = x;
  return v;
}

// The name goes into the summary's list only, while the record's own field still says Cu. The
// variable column is expected to follow the list, which is what lets the quoting test pass any
// name without touching the record.
TableSummary one(const VariableResult& v, const std::string& name = "Cu") {
  TableSummary s = run_facts();
  s.names = {name};
  s.results = {v};
  return s;
}

// The cells of the one data row, by column name.
std::map<std::string, std::string> cells(const std::string& csv) {
  const auto rows = read_csv(csv);
  EXPECT_EQ(rows.size(), 2u);
  std::map<std::string, std::string> m;
  // The header row gives the keys, so the tests do not depend on column order. Column names must
  // be distinct, or a later cell would replace an earlier one.
  for (std::size_t c = 0; c < rows[0].size(); ++c) m[rows[0][c]] = rows[1][c];
  return m;
}

TEST(SummaryCsv, HeaderIsExact) {
  const std::string csv = summary_csv(one(filled(1.0f)));
  EXPECT_EQ(csv.substr(0, std::strlen(header)), header);
  EXPECT_EQ(read_csv(header)[0].size(), column_count);
}

// Equality with the whole header shows that nothing follows its line feed when there are no
// variables.
TEST(SummaryCsv, NoRowsWithoutVariables) { EXPECT_EQ(summary_csv(run_facts()), header); }

// UTF-8 without a byte-order mark, LF line ends, every row as wide as the
// header, also with hostile names and notes.
TEST(SummaryCsv, RowsAreWholeAndEndInLf) {
  const TableSummary s = generated_summary(50);
  const std::string csv = summary_csv(s);
  EXPECT_NE(csv.substr(0, 3), "\xEF\xBB\xBF");
  ASSERT_EQ(csv.back(), '\n');
  const auto rows = read_csv(csv);
  // One header row and 50 variables. The rows are counted after parsing, so a comma or line feed
  // inside a quoted name does not split a row.
  ASSERT_EQ(rows.size(), 51u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), column_count);
  // A CR only inside a quoted name: none of the generated names has one.
  EXPECT_EQ(csv.find('\r'), std::string::npos);
}

// A name beginning with =, +, - or @ gets an apostrophe in front, so that a spreadsheet takes it
// as text. The apostrophe goes inside the quotes and stays part of the value when the file is
// read. A byte that is not valid UTF-8 becomes the replacement character, three bytes long.
TEST(SummaryCsv, NamesQuotedAndFormulasDefused) {
  struct Case {
    const char* name;
    const char* field;  // as it stands in the file
    const char* read;   // as a CSV reader gives it back
  };
  const Case cases[] = {
      {"Cu",                              "Cu",                                   "Cu"},
      {"Cu, \"total\" & <Pb>",            "\"Cu, \"\"total\"\" & <Pb>\"",         "Cu, \"total\" & <Pb>"},
      {"=HYPERLINK(\"http://x\",\"y\")",  "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"", "'=HYPERLINK(\"http://x\",\"y\")"},
      {"+1",                              "'+1",                                  "'+1"},
      {"-Cd",                             "'-Cd",                                 "'-Cd"},
      {"@A1",                             "'@A1",                                 "'@A1"},
      {"two\nlines",                      "\"two\nlines\"",                       "two\nlines"},
      {"Fe\xFF",                          "Fe\xEF\xBF\xBD",                       "Fe\xEF\xBF\xBD"},
      {"",                                "",                                     ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = summary_csv(one(filled(1.0f), c.name));
    const std::string row = csv.substr(std::strlen(header));
    // The comma is compared too, so the field must end there: an empty name has to leave a row
    // that begins with a comma.
    EXPECT_EQ(row.substr(0, std::strlen(c.field) + 1), std::string(c.field) + ",");
    EXPECT_EQ(cells(csv)["variable"], c.read);
  }
}

// Each figure is its float's shortest text; not a number an empty cell.
TEST(SummaryCsv, FigureCellsAreShortestTexts) {
  struct Case {
    float x;
    const char* cell;
  };
  const Case cases[] = {
      {12577113.0f,   "12577113"},   // not 12577113.000000
      {0.1f,          "0.1"},        // not 0.100000001
      {4345.5625f,    "4345.5625"},
      {1e-45f,        "1e-45"},
      {-0.0f,         "-0"},
      {inf,           "inf"},
      {-inf,          "-inf"},
      {nan,           ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // The same value stands in every figure, so one record per case tests all the columns listed
    // in both tables.
    const auto m = cells(summary_csv(one(filled(c.x))));
    // at() throws on a name the header lacks, whereas [] would add an empty cell, which the
    // not-a-number case would accept as right.
    for (const FloatColumn& col : classical_columns) EXPECT_EQ(m.at(std::string(col.name)), c.cell) << col.name;
    for (const FloatColumn& col : robust_columns) EXPECT_EQ(m.at(std::string(col.name)), c.cell) << col.name;
  }
}

TEST(SummaryCsv, RunCellsAndIntervals) {
  VariableResult v = filled(1.0f);
  v.sites = 8;
  v.cf = 2.5f;
  v.cl = 99.9f;
  auto m = cells(summary_csv(one(v)));
  EXPECT_EQ(m["sites"], "8");
  EXPECT_EQ(m["k"], "2.5");
  EXPECT_EQ(m["confidence_pct"], "99.9");
  // 1. Not computed: every interval cell is empty.
  for (const DoubleColumn& c : interval_columns) EXPECT_EQ(m[std::string(c.name)], "") << c.name;
  for (const DoubleColumn& c : bootstrap_columns) EXPECT_EQ(m[std::string(c.name)], "") << c.name;
  EXPECT_EQ(m["bootstrap_replicates"], "");
  EXPECT_EQ(m["bootstrap_seed"], "");
  // 2. Computed: the shortest text of each double; a not-a-number end empty.
  v.intervals.computed = true;
  // The expected texts have the precision of a float, though the values are doubles: 2/3 is
  // written 0.6666667 and not with sixteen digits.
  v.intervals.sd_analytical = {0.1, 2.0 / 3.0};
  v.intervals.sd_sampling = {0.0, std::numeric_limits<double>::infinity()};
  v.intervals.dof_measurement = 7.25;
  v.intervals.k_t = 2.3646242510102993;
  v.bootstrap.replicates = 2000;
  // The largest unsigned 64-bit number. A signed integer cannot hold it and a double would round
  // it, so the seed has to be written as an unsigned integer.
  v.bootstrap.seed = 18446744073709551615ull;
  v.bootstrap.share_sampling = {12.5, 40.0};
  m = cells(summary_csv(one(v)));
  EXPECT_EQ(m["c_sd_analytical_lo"], "0.1");
  EXPECT_EQ(m["c_sd_analytical_hi"], "0.6666667");
  EXPECT_EQ(m["c_sd_sampling_lo"], "0");
  EXPECT_EQ(m["c_sd_sampling_hi"], "inf");
  // This interval was not set above, so the cell shows its initial value, which must come out
  // empty and not as 0; the sampling interval's lower end, set to 0, does print.
  EXPECT_EQ(m["c_sd_measurement_lo"], "");
  EXPECT_EQ(m["c_dof_measurement"], "7.25");
  EXPECT_EQ(m["c_k_t"], "2.3646243");
  EXPECT_EQ(m["r_share_sampling_lo"], "12.5");
  EXPECT_EQ(m["r_share_sampling_hi"], "40");
  EXPECT_EQ(m["r_sd_measurement_lo"], "");
  EXPECT_EQ(m["bootstrap_replicates"], "2000");
  EXPECT_EQ(m["bootstrap_seed"], "18446744073709551615");
}

// Five sites and two nonpositive values give one note each, joined by a semicolon and a blank. The
// first note contains a comma, so the text also has to survive quoting and reading back.
TEST(SummaryCsv, NotesJoined) {
  VariableResult v = filled(1.0f);
  v.sites = 5;
  v.classical.nonpositive_values = 2;
  EXPECT_EQ(cells(summary_csv(one(v)))["notes"],
            "only 5 sites, fewer than the 8 recommended: the figures are rough; "
            "2 values zero or negative: no uncertainty factors");
}

TEST(SummaryCsv, KeepsTheFlags) {
  const TableSummary s = one(filled(1e-40f));  // subnormal: converting it raises the denormal flag
  // The flags are cleared after the record is built and read before the cells are parsed, so only
  // the work of summary_csv is measured.
  fp_clear();
  const std::string csv = summary_csv(s);
  EXPECT_EQ(fp_flags(), 0u);
  EXPECT_EQ(cells(csv)["c_mean"], "1e-40");
}

// ---------------------------------------------------------------- the text reports

// Where each figure column stands in a block of resultsX.txt: the label
// that begins its line, the value's place on it and its field.
struct Place {
  const char* column;
  bool robust;
  const char* label;
  int index;  // among the line's fields after the label (0: the first)
  // Width and decimals as field_f takes them: 15 wide with 6 decimals, or 7 decimals on the
  // variance line.
  int w, d;
};
// Labels are matched at the start of a line only, so "Standard deviation (+/-)" does not find the
// total's line, and "Variance" does not find the share line.
constexpr const char* sd_line = "Standard deviation (+/-)";
constexpr const char* var_line = "Variance";
constexpr const char* share_line = "% of total variance";
constexpr const char* urel_line = "Expanded relative uncertainty at the";
constexpr const char* factor_line = "Expanded uncertainty factor at the";
constexpr const char* mean_line = "Mean";
constexpr const char* total_line = "Total standard deviation (+/-)";
constexpr Place places[] = {
    {"c_mean", false, mean_line, 0, 15, 6},
    {"c_sd_geochemical", false, sd_line, 0, 15, 6},
    {"c_sd_sampling", false, sd_line, 1, 15, 6},
    {"c_sd_analytical", false, sd_line, 2, 15, 6},
    {"c_sd_measurement", false, sd_line, 3, 15, 6},
    {"c_sd_total", false, total_line, 0, 15, 6},
    {"c_var_geochemical", false, var_line, 0, 15, 7},
    {"c_var_sampling", false, var_line, 1, 15, 7},
    {"c_var_analytical", false, var_line, 2, 15, 7},
    {"c_var_measurement", false, var_line, 3, 15, 7},
    {"c_share_geochemical_pct", false, share_line, 0, 15, 6},
    {"c_share_sampling_pct", false, share_line, 1, 15, 6},
    {"c_share_analytical_pct", false, share_line, 2, 15, 6},
    {"c_share_measurement_pct", false, share_line, 3, 15, 6},
    {"c_urel_sampling_pct", false, urel_line, 1, 15, 6},  // after the empty geochemical column
    {"c_urel_analytical_pct", false, urel_line, 2, 15, 6},
    {"c_urel_measurement_pct", false, urel_line, 3, 15, 6},
    {"c_ufactor_sampling", false, factor_line, 1, 15, 6},
    {"c_ufactor_analytical", false, factor_line, 2, 15, 6},
    {"c_ufactor_measurement", false, factor_line, 3, 15, 6},
    {"r_mean", true, mean_line, 0, 15, 6},
    {"r_sd_geochemical", true, sd_line, 0, 15, 6},
    {"r_sd_sampling", true, sd_line, 1, 15, 6},
    {"r_sd_analytical", true, sd_line, 2, 15, 6},
    {"r_sd_measurement", true, sd_line, 3, 15, 6},
    {"r_sd_total", true, total_line, 0, 15, 6},
    {"r_var_geochemical", true, var_line, 0, 15, 7},
    {"r_var_sampling", true, var_line, 1, 15, 7},
    {"r_var_analytical", true, var_line, 2, 15, 7},
    {"r_var_measurement", true, var_line, 3, 15, 7},
    {"r_share_geochemical_pct", true, share_line, 0, 15, 6},
    {"r_share_sampling_pct", true, share_line, 1, 15, 6},
    {"r_share_analytical_pct", true, share_line, 2, 15, 6},
    {"r_share_measurement_pct", true, share_line, 3, 15, 6},
    {"r_urel_sampling_pct", true, urel_line, 1, 15, 6},
    {"r_urel_analytical_pct", true, urel_line, 2, 15, 6},
    {"r_urel_measurement_pct", true, urel_line, 3, 15, 6},
    {"r_u_one_sample", true, "Uncertainty, u, for one sample", 0, 15, 6},
    {"r_eu_one_sample", true, "Expanded uncertainty, eu, for one sample", 0, 15, 6},
    {"r_u_site", true, "Uncertainty, U, for four measurements", 0, 15, 6},
    {"r_eurel_site_pct", true, "Overall expanded relative uncertainty, eU%", 0, 15, 6},
};

std::vector<std::string> lines_of(const std::string& path) {
  // Binary mode leaves line ends untouched on every platform, and the CR is taken off by hand, so
  // files with LF and with CRLF give the same lines. A file that cannot be opened gives no lines.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The fields after the label of the first line from `from` that begins
// with it, before the line `until` (a block's end).
std::vector<std::string> fields_of(const std::vector<std::string>& lines, std::size_t from, std::size_t until,
                                   const std::string& label) {
  for (std::size_t i = from; i < until; ++i) {
    if (lines[i].compare(0, label.size(), label) != 0) continue;
    std::vector<std::string> parts;
    std::stringstream ss(lines[i]);
    // A double quote separates the fields here and does not enclose them: a line of label, quote,
    // a, quote, b splits into label, a and b. The first part is the label and is dropped; blanks
    // inside a field are kept, since the comparison is of whole fields.
    for (std::string p; std::getline(ss, p, '"');) parts.push_back(p);
    return {parts.begin() + 1, parts.end()};
  }
  // Without a matching line the list is empty, which the caller's check of the index reports as a
  // failure.
  return {};
}

bool read_number(const std::string& line, float& x) {
  // from_chars ignores the locale and skips no leading blanks. The end test makes the whole line
  // count, so "2 " or "2x" is refused although a number was read.
  const std::from_chars_result r = std::from_chars(line.data(), line.data() + line.size(), x);
  return r.ec == std::errc() && r.ptr == line.data() + line.size();
}

// For every golden run of a plain table, the table analysed as the report
// blocks do gives CSV cells that print, in the report's fields, exactly
// what resultsX.txt holds: the CSV figures are the reports' figures.
TEST(SummaryCsv, CellsPrintAsTheTextReports) {
  namespace fs = std::filesystem;
  // Runs that do not fit are skipped without failing, so this count guards against a test that
  // compares nothing. A variable adds 41, one for each place, and the final limit of 410 therefore
  // needs more than ten variables.
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(VELMARO_E2E_CASES)) {
    const fs::path dir = entry.path();
    const std::string name = dir.filename().string();
    const fs::path results = dir / "expect" / "files" / "resultsX.txt";
    if (name.rfind("hostile", 0) == 0 || !fs::exists(results)) continue;
    // 1. The answers: the table's name, the coverage factor, the level.
    const std::vector<std::string> answers = lines_of((dir / "stdin.txt").string());
    float cf = 0, cl = 0;
    if (answers.size() < 3 || !read_number(answers[1], cf) || !read_number(answers[2], cl)) continue;
    // When the table cannot be read the results stay empty, and the run is passed over below.
    const TableSummary s = [&] {
      TableSummary t = run_facts();
      std::vector<std::vector<SiteValues>> variables;
      if (read_table((dir / "input" / answers[0]).string(), t.names, variables))
        for (std::size_t j = 0; j < variables.size(); ++j) t.results.push_back(analysed(t.names[j], variables[j], cf, cl));
      return t;
    }();
    const std::vector<std::string> lines = lines_of(results.string());
    std::vector<std::size_t> classical, robust, ends;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("CLASSICAL ANALYSIS", 0) == 0) classical.push_back(i);
      if (lines[i].rfind("ROBUST ANALYSIS", 0) == 0) robust.push_back(i);
      if (lines[i].rfind("*****", 0) == 0) ends.push_back(i);
    }
    // Blocks and variables are paired by position alone, so a run is left out unless it has one
    // robust heading and one closing line of stars for each variable.
    if (s.results.empty() || ends.size() != s.results.size() || robust.size() != s.results.size()) continue;
    SCOPED_TRACE(name);
    // 2. Every figure column of every variable, as its report field.
    const auto rows = read_csv(summary_csv(s));
    for (std::size_t j = 0; j < s.results.size(); ++j) {
      std::map<std::string, std::string> m;
      for (std::size_t c = 0; c < rows[0].size(); ++c) m[rows[0][c]] = rows[j + 1][c];
      for (const Place& p : places) {
        SCOPED_TRACE(std::string(p.column) + " of variable " + std::to_string(j + 1));
        // The classical and robust parts use the same labels. The search therefore stops at the
        // robust heading for classical figures, and at the line of stars for robust ones.
        const std::size_t from = p.robust ? robust[j] : classical[j];
        const std::size_t until = p.robust ? ends[j] : robust[j];
        const std::vector<std::string> fields = fields_of(lines, from, until, p.label);
        ASSERT_LT(static_cast<std::size_t>(p.index), fields.size());
        const std::string& cell = m.at(p.column);
        // An empty cell stands for not a number, so x starts as that and is printed as the report
        // prints it. Other finite cells are read back to a float; as the shortest text gives the
        // same float again, the printed field must match the report character for character.
        float x = nan;
        if (!cell.empty() && cell != "inf" && cell != "-inf") {
          ASSERT_TRUE(read_number(cell, x)) << cell;
        }
        if (cell == "inf") x = inf;
        if (cell == "-inf") x = -inf;
        char out[64];
        const int n = field_f(out, p.w, p.d, x);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), fields[static_cast<std::size_t>(p.index)]);
        ++compared;
      }
    }
  }
  // The published example, the worked example, the cycles and the special
  // values at least.
  EXPECT_GT(compared, 41 * 10);
}

}  // namespace
}  // namespace velmaro
