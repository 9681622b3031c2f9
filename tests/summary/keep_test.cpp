#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cli/console_summary.h"
#include "records.h"
#include "summary/summary.h"

namespace velmaro {
namespace {

// A large table (more sites than the picture of every site shows) with
// heavy tails: hundreds of outliers at every level.
std::vector<SiteValues> outlying_sites(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<SiteValues> sites;
  for (int i = 0; i < count; ++i) {
    const double g = 3.0 + 0.9 * z(rng) * (u(rng) < 0.05 ? 6 : 1);
    SiteValues site(4);
    for (int b = 0; b < 2; ++b) {
      const double smp = g + 0.2 * z(rng) * (u(rng) < 0.05 ? 8 : 1);
      for (int a = 0; a < 2; ++a) {
        double x = std::exp(smp + 0.05 * z(rng));
        if (u(rng) < 0.03) x *= 3 + 7 * u(rng);
        site[static_cast<std::size_t>(b * 2 + a)] = static_cast<float>(x);
      }
    }
    sites.push_back(site);
  }
  return sites;
}

// Variables of every kind the writers tell apart: the generated ones (small
// tables, every site in the picture), large tables with many outliers, one
// with a site centre that is not a number or infinite, one with no outlier.
TableSummary mixed_summary() {
  TableSummary s = generated_summary(16);
  const int sizes[] = {201, 400, 2000};
  for (int n = 0; n < 3; ++n) {
    s.names.push_back("Large" + std::to_string(n));
    s.results.push_back(analysed(s.names.back(), outlying_sites(40u + static_cast<unsigned>(n), sizes[n]), s.k, s.p));
  }
  VariableResult odd = s.results.back();
  odd.detail.site_centres[3] = std::numeric_limits<float>::quiet_NaN();
  odd.detail.site_centres[7] = std::numeric_limits<float>::infinity();
  odd.detail.site_centres[odd.detail.outliers[0].site - 1] = std::numeric_limits<float>::quiet_NaN();
  s.names.push_back("Odd");
  s.results.push_back(odd);
  std::vector<SiteValues> plain(300, SiteValues{1.0f, 1.1f, 1.2f, 1.3f});
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i][0] += 0.001f * static_cast<float>(i % 7);
  s.names.push_back("Plain");
  s.results.push_back(analysed("Plain", plain, s.k, s.p));
  for (int i = 1; i <= 2000; ++i) s.sites.push_back("S" + std::to_string(i));
  return s;
}

std::vector<std::string> console_of(const TableSummary& s) {
  ConsoleTable t;
  t.table = "t.csv";
  t.folder = "t-results";
  t.sites = 2000;
  t.results = s.results.data();
  t.names = s.names.data();
  t.variables = static_cast<int>(s.results.size());
  t.site_names = s.sites.data();
  t.site_count = static_cast<int>(s.sites.size());
  return console_summary(t);
}

// The records as a command-line run keeps them give the outputs of the whole
// records, byte for byte: the summary files with them, the console without.
TEST(KeepForSummary, TheOutputsOfTheWholeRecords) {
  const TableSummary whole = mixed_summary();
  std::size_t most = 0;
  for (const VariableResult& v : whole.results) most = std::max(most, v.detail.outliers.size());
  ASSERT_GT(most, 200u);
  for (const bool files : {true, false}) {
    SCOPED_TRACE(files ? "with the summary files" : "without");
    TableSummary kept = whole;
    for (VariableResult& v : kept.results) {
      const std::size_t found = v.detail.outliers.size();
      keep_for_summary(v, files);
      EXPECT_EQ(outliers_found(v.detail), found);
      EXPECT_LE(v.detail.outliers.size(), whole_outliers);
      if (v.detail.sites.empty()) {
        EXPECT_TRUE(v.detail.site_centres.empty());
      }
      if (!files) {
        EXPECT_TRUE(v.detail.later_outliers.empty());
      }
    }
    EXPECT_EQ(console_of(kept), console_of(whole));
    if (!files) continue;
    EXPECT_EQ(summary_json(kept), summary_json(whole));
    EXPECT_EQ(report_html(kept), report_html(whole));
    EXPECT_EQ(summary_csv(kept), summary_csv(whole));
  }
}

// summary.json written piece by piece is the text in one string; the
// pieces never hold a variable's text and the next one's.
TEST(KeepForSummary, JsonPiecesMakeTheWholeText) {
  const TableSummary s = mixed_summary();
  std::string joined;
  std::size_t largest = 0;
  summary_json(s, [&](std::string_view piece) {
    joined.append(piece);
    largest = std::max(largest, piece.size());
  });
  const std::string whole = summary_json(s);
  EXPECT_EQ(joined, whole);
  EXPECT_LT(largest, whole.size() / 4);
}

}  // namespace
}  // namespace velmaro
