#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bits.h"
#include "platform/fpenv.h"
#include "records.h"
#include "summary/columns.h"
#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

namespace velmaro {
namespace {

using Json = nlohmann::json;

// Why the writer does not store a float as it is: nlohmann keeps a double
// and prints the double's shortest text, which for most floats is their
// long binary expansion.
TEST(SummaryJson, NlohmannPrintsAFloatsDoubleExpansion) {
  EXPECT_EQ(Json(0.1f).dump(), "0.10000000149011612");
  EXPECT_EQ(Json(0.1).dump(), "0.1");
  EXPECT_EQ(Json(12577113.0f).dump(), "12577113.0");
  EXPECT_EQ(Json(std::numeric_limits<double>::quiet_NaN()).dump(), "null");
  EXPECT_EQ(Json(std::numeric_limits<double>::infinity()).dump(), "null");  // hence the string "inf"
}

VariableResult plain(float x) {
  VariableResult v{};
  v.sites = 10;
  v.classical.ybar = v.robust.am = x;
  return v;
}

TEST(SummaryJson, FloatsPrintAsTheirShortestText) {
  struct Case {
    float x;
    const char* text;  // as the file holds it
  };
  const Case cases[] = {
      {0.1f,         "0.1"},
      {4345.5625f,   "4345.5625"},
      {12577113.0f,  "12577113.0"},   // nlohmann's form of the number 12577113
      {1e-40f,       "1e-40"},        // subnormal float, normal double
      {-0.0f,        "-0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(),  "\"inf\""},
      {-std::numeric_limits<float>::infinity(), "\"-inf\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TableSummary s = run_facts();
    s.results = {plain(c.x)};
    s.names = {"Cu"};
    const std::string json = summary_json(s);
    EXPECT_NE(json.find(std::string("\"mean\": ") + c.text + ","), std::string::npos);
  }
}

// A JSON value against its CSV cell: null for an empty cell, the strings
// "inf" and "-inf" for theirs, and a number that reads back to the cell's
// value (a float column: the float nearest to the number).
void expect_same(const Json& j, const std::string& cell, bool is_float) {
  if (cell.empty()) {
    EXPECT_TRUE(j.is_null()) << j.dump();
  } else if (cell == "inf" || cell == "-inf") {
    EXPECT_EQ(j, cell);
  } else {
    ASSERT_TRUE(j.is_number()) << j.dump() << " for " << cell;
    const double d = j.get<double>();
    if (is_float) EXPECT_EQ(shortest(static_cast<float>(d)), cell);
    else EXPECT_EQ(shortest(d), cell);
  }
}

// Every CSV cell of 50 generated variables, found again in the JSON file
// read back with nlohmann.
TEST(SummaryJson, ReadsBackAsTheCsvCells) {
  const TableSummary s = generated_summary(50);
  const Json j = Json::parse(summary_json(s));
  const auto rows = read_csv(summary_csv(s));
  ASSERT_EQ(j["variables"].size(), s.results.size());
  EXPECT_EQ(j["program"], "VELMARO4B_EN");
  EXPECT_EQ(j["table_path"], s.table_path);
  EXPECT_EQ(j["table_size_bytes"], 123456);
  EXPECT_EQ(j["date_time_utc"], "2026-12-16T04:17:01Z");
  EXPECT_EQ(j["k"], 2);
  EXPECT_EQ(j["confidence_pct"], 95);
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    SCOPED_TRACE("variable " + std::to_string(i + 1));
    const Json& v = j["variables"][i];
    std::map<std::string, std::string> m;
    for (std::size_t c = 0; c < rows[0].size(); ++c) m[rows[0][c]] = rows[i + 1][c];
    EXPECT_EQ(v["name"], utf8_clean(s.names[i]));
    EXPECT_EQ(std::to_string(v["sites"].get<int>()), m["sites"]);
    expect_same(v["k"], m["k"], true);
    expect_same(v["confidence_pct"], m["confidence_pct"], true);
    for (const FloatColumn& c : classical_columns)
      expect_same(v["classical"][std::string(json_key(c.name))], m[std::string(c.name)], true);
    for (const FloatColumn& c : robust_columns)
      expect_same(v["robust"][std::string(json_key(c.name))], m[std::string(c.name)], true);
    const VariableResult& r = s.results[i];
    if (r.intervals.computed) {
      for (const DoubleColumn& c : interval_columns) {
        const Json& at = v["intervals"][std::string(c.key)];
        expect_same(c.end.empty() ? at : at[std::string(c.end)], m[std::string(c.name)], false);
      }
    } else {
      EXPECT_TRUE(v["intervals"].is_null());
    }
    if (r.bootstrap.replicates > 0) {
      for (const DoubleColumn& c : bootstrap_columns)
        expect_same(v["bootstrap"][std::string(c.key)][std::string(c.end)], m[std::string(c.name)], false);
      EXPECT_EQ(std::to_string(v["bootstrap"]["replicates"].get<int>()), m["bootstrap_replicates"]);
      EXPECT_EQ(std::to_string(v["bootstrap"]["seed"].get<unsigned long long>()), m["bootstrap_seed"]);
    } else {
      EXPECT_TRUE(v["bootstrap"].is_null());
    }
    std::string joined;
    for (const Json& n : v["notes"]) joined += (joined.empty() ? "" : "; ") + n.get<std::string>();
    EXPECT_EQ(joined, m["notes"]);
  }
}

TEST(SummaryJson, LevelsAndFlags) {
  VariableResult v = plain(1.0f);
  v.robust.level[0] = {3, LevelEnd::exact, 0};
  v.robust.level[1] = {100000, LevelEnd::bound, 0};
  v.robust.level[2] = {17, LevelEnd::cycle, 2};
  v.robust.scale[0] = 0.25f, v.robust.scale[1] = 0.5f, v.robust.scale[2] = std::nanf("");
  v.classical.sampling_set_to_zero = true;
  v.classical.nonpositive_values = 4;
  TableSummary s = run_facts();
  s.results = {v};
  const Json j = Json::parse(summary_json(s));
  const Json& levels = j["variables"][0]["robust"]["levels"];
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[0], Json::parse(R"({"level":"analytical","passes":3,"end":"exact","cycle_length":0,"scale":0.25})"));
  EXPECT_EQ(levels[1], Json::parse(R"({"level":"sampling","passes":100000,"end":"bound","cycle_length":0,"scale":0.5})"));
  EXPECT_EQ(levels[2], Json::parse(R"({"level":"geochemical","passes":17,"end":"cycle","cycle_length":2,"scale":null})"));
  EXPECT_EQ(j["variables"][0]["classical"]["sampling_set_to_zero"], true);
  EXPECT_EQ(j["variables"][0]["classical"]["nonpositive_values"], 4);
  // No name given: the record's field without its trailing blanks.
  EXPECT_EQ(j["variables"][0]["name"], "");
}

// Bytes that are not UTF-8 in a name or the path become U+FFFD (one for each
// maximal ill-formed subpart) before nlohmann sees them, so the dump never
// throws; control characters are escaped by nlohmann.
TEST(SummaryJson, AnyBytesInNamesAndPath) {
  TableSummary s = run_facts();
  s.table_path = "C:\\data\\\xE9t\xE9.csv";  // Latin-1 bytes
  s.names = {"Fe\xFF\xFE", std::string("a\0b\t\"c\"", 7), "<script>alert(1)</script>"};
  s.results = {plain(1.0f), plain(2.0f), plain(3.0f)};
  std::string text;
  ASSERT_NO_THROW(text = summary_json(s));
  const Json j = Json::parse(text);
  EXPECT_EQ(j["table_path"], "C:\\data\\\xEF\xBF\xBDt\xEF\xBF\xBD.csv");
  EXPECT_EQ(j["variables"][0]["name"], "Fe\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(j["variables"][1]["name"], std::string("a\0b\t\"c\"", 7));
  EXPECT_NE(text.find(R"("a\u0000b\t\"c\"")"), std::string::npos);
  EXPECT_EQ(j["variables"][2]["name"], "<script>alert(1)</script>");
}

TEST(SummaryJson, KeepsTheFlags) {
  TableSummary s = run_facts();
  s.results = {plain(1e-40f)};
  fp_clear();
  const std::string json = summary_json(s);
  EXPECT_EQ(fp_flags(), 0u);
}


// The bundled example (8 sites of nitrate in lettuce): one outlier, the
// samples of site 3 (5805.5 and 3921.5 for 5708, 5903 and 4061, 3782),
// 3.91 robust scales apart; the last pass limited 2 sample centres and one
// site centre; the robust measurement share 28.9 % is above 20 %: not fit
// for purpose. Recorded from this program's run (the command line gives the
// same figures: its lanes give rivada's bits).
TEST(SummaryJson, ExampleOutliersRecorded) {
  const TableSummary s = example_summary(VELMARO_EXAMPLE_TABLE);
  ASSERT_EQ(s.results.size(), 1u);
  const Json v = Json::parse(summary_json(s))["variables"][0];
  EXPECT_EQ(v["outliers"], Json::parse(R"([{"level":"sampling","site":3,"values":[5805.5,3921.5],"size":3.9132257}])"));
  EXPECT_EQ(v["limited"], Json::parse(R"({"analytical":{"residuals":32,"limited":0,"outliers":0},
      "sampling":{"residuals":16,"limited":2,"outliers":1},"geochemical":{"residuals":8,"limited":1,"outliers":0}})"));
  EXPECT_EQ(v["fit_for_purpose"], "no");
  EXPECT_EQ(v["robust"]["ufactor_sampling"], 1.1501094);
  EXPECT_EQ(v["robust"]["ufactor_analytical"], 1.0838422);
  EXPECT_EQ(v["robust"]["ufactor_measurement"], 1.1751268);
  const auto rows = read_csv(summary_csv(s));
  std::map<std::string, std::string> m;
  for (std::size_t c = 0; c < rows[0].size(); ++c) m[rows[0][c]] = rows[1][c];
  EXPECT_EQ(m["r_outliers_analytical"], "0");
  EXPECT_EQ(m["r_outliers_sampling"], "1");
  EXPECT_EQ(m["r_outliers_geochemical"], "0");
  EXPECT_EQ(m["fit_for_purpose"], "no");
  EXPECT_EQ(m["r_ufactor_measurement"], "1.1751268");
}

// Where nothing was computed (the dialogue's records, values at or below
// zero): null in JSON, empty cells in CSV; fitness empty where the share is
// not a number, and at the limit itself fit.
TEST(SummaryJson, NotComputedAndFitness) {
  TableSummary s = run_facts();
  VariableResult a = plain(1.0f);
  a.robust.share[measurement] = 20.0f;
  VariableResult b = plain(1.0f);
  b.robust.share[measurement] = std::nanf("");
  VariableResult c = plain(1.0f);
  c.robust.share[measurement] = 20.000002f;
  s.results = {a, b, c};
  const Json j = Json::parse(summary_json(s));
  EXPECT_EQ(j["fit_share_pct"], 20);
  EXPECT_TRUE(j["variables"][0]["outliers"].is_null());
  EXPECT_TRUE(j["variables"][0]["robust"]["ufactor_measurement"].is_null());
  EXPECT_EQ(j["variables"][0]["fit_for_purpose"], "yes");
  EXPECT_TRUE(j["variables"][1]["fit_for_purpose"].is_null());
  EXPECT_EQ(j["variables"][2]["fit_for_purpose"], "no");
  const auto rows = read_csv(summary_csv(s));
  std::map<std::string, std::size_t> at;
  for (std::size_t k = 0; k < rows[0].size(); ++k) at[rows[0][k]] = k;
  for (const char* column : {"r_ufactor_sampling", "r_outliers_analytical", "r_outliers_geochemical"})
    EXPECT_EQ(rows[1][at[column]], "") << column;
  EXPECT_EQ(rows[1][at["fit_for_purpose"]], "yes");
  EXPECT_EQ(rows[2][at["fit_for_purpose"]], "");
  EXPECT_EQ(rows[3][at["fit_for_purpose"]], "no");
}


// An outlier names its site by its place in the table ("site") and, where
// the run knows them, by the table's name for it ("site_id"), which the
// report's list shows.
TEST(SummaryJson, OutliersNameTheSiteIdentifier) {
  TableSummary s = run_facts();
  VariableResult v = plain(1.0f);
  v.detail.computed = true;
  Outlier o;
  o.level = 0, o.site = 2, o.sample = 1, o.value_count = 2, o.values[0] = 1.5f, o.values[1] = 9.25f, o.size = 4.5;
  v.detail.outliers = {o};
  v.detail.outlier_count[0] = 1;
  s.results = {v};
  const Json without = Json::parse(summary_json(s))["variables"][0]["outliers"][0];
  EXPECT_EQ(without, Json::parse(R"({"level":"analytical","site":2,"sample":1,"values":[1.5,9.25],"size":4.5})"));
  s.sites = {"101", "S205b"};
  const Json with = Json::parse(summary_json(s))["variables"][0]["outliers"][0];
  EXPECT_EQ(with["site_id"], "S205b");
  const std::string html = report_html(s);
  EXPECT_NE(html.find("<tr><td>analytical<td>S205b<td>1<td>1.500, 9.250<td>4.50"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
