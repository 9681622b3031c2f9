#include <gtest/gtest.h>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>

#include "platform/fpenv.h"
#include "records.h"
#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

namespace velmaro {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The section of variable i (1-based).
std::string section(const std::string& html, std::size_t i) {
  const std::size_t from = html.find("<section class=\"var\" id=\"v" + std::to_string(i) + "\">");
  if (from == std::string::npos) return {};
  return html.substr(from, html.find("</section>", from) - from);
}

TEST(ReportHtml, MarkupInNamesShowsAndRunsNothing) {
  TableSummary s = run_facts();
  s.table_path = "<script>alert('path')</script>.csv";
  s.names = {"<script>alert(1)</script>", "<img src=x onerror=alert(1)>", "a\"b' & <c>",
             "</title><style>*{display:none}</style>"};
  s.results.assign(s.names.size(), VariableResult{});
  for (VariableResult& v : s.results) v.sites = 10;
  const std::string html = report_html(s);
  // 1. Nothing of the names is markup: no script, image or style element
  //    but the page's one style sheet, no handler attribute.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(count(html, "<style"), 1u);
  EXPECT_EQ(count(html, "<title>Measurement uncertainty"), 1u);
  EXPECT_EQ(count(html, "</title>"), count(html, "<title>"));
  EXPECT_NE(html.find("&lt;/title&gt;&lt;style&gt;*{display:none}&lt;/style&gt;"), std::string::npos);
  EXPECT_FALSE(std::regex_search(html, std::regex("<[^<>]*\\son[a-z]+=")));
  // 2. They show as their characters, in the overview and in the sections.
  EXPECT_EQ(count(html, "&lt;script&gt;alert(1)&lt;/script&gt;"), 2u);
  EXPECT_EQ(count(html, "&lt;img src=x onerror=alert(1)&gt;"), 2u);
  EXPECT_EQ(count(html, "a&quot;b&#39; &amp; &lt;c&gt;"), 2u);
  EXPECT_NE(html.find("&lt;script&gt;alert(&#39;path&#39;)&lt;/script&gt;.csv"), std::string::npos);
  // 3. No script may run at all, whatever a page holds: the policy says so.
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

TEST(ReportHtml, NothingFetched) {
  const std::string html = report_html(generated_summary(50));
  EXPECT_FALSE(std::regex_search(html, std::regex("<[^<>]*\\ssrc=")));
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  const std::regex href("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it)
    EXPECT_EQ((*it)[1].str().substr(0, 1), "#") << (*it)[1].str();
}

// One section a variable, each holding every figure of its CSV row as the
// whole text of a cell, to the run's significant digits (a count or a word
// as it stands), or an interval end in the title of its cell.
TEST(ReportHtml, ASectionAVariableWithItsCsvFigures) {
  const TableSummary s = generated_summary(50);
  const std::string html = report_html(s);
  const auto rows = read_csv(summary_csv(s));
  EXPECT_EQ(count(html, "<section class=\"var\""), 50u);
  for (std::size_t i = 1; i <= 50; ++i) {
    SCOPED_TRACE("variable " + std::to_string(i));
    const std::string sec = section(html, i);
    ASSERT_FALSE(sec.empty());
    EXPECT_NE(sec.find(html_text(variable_name(s, i - 1))), std::string::npos);
    EXPECT_NE(html.find("<a href=\"#v" + std::to_string(i) + "\">"), std::string::npos);
    // Every figure before the notes (the design's columns after them are
    // the design's, checked with the designs).
    const std::size_t notes_column =
        static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), "notes") - rows[0].begin());
    for (std::size_t c = 4; c < notes_column; ++c) {
      const std::string& column = rows[0][c];
      const std::string& cell = rows[i][c];
      if (cell.empty() || column.rfind("bootstrap_", 0) == 0) continue;
      const std::string shown = cell == "inf" ? "Infinity" : cell == "-inf" ? "-Infinity" : cell;
      // A figure is a cell's whole text (end tags left out, so the next
      // tag follows it), to the run's significant digits; an interval end
      // stands at either end of its cell; a count or a word as it is.
      float x = 0;
      std::from_chars(cell.data(), cell.data() + cell.size(), x);
      const std::string figure = cell == "inf" ? "Infinity" : cell == "-inf" ? "-Infinity" : significant(x, s.digits);
      const bool found = sec.find("<td>" + shown + "<") != std::string::npos ||
                         sec.find("<b>" + shown + "<") != std::string::npos ||
                         sec.find("<td>" + figure + "<") != std::string::npos ||
                         sec.find("\">" + figure + " \u2013 ") != std::string::npos ||
                         sec.find(" \u2013 " + figure + "<") != std::string::npos;
      EXPECT_TRUE(found) << column << " = " << cell;
    }
    for (const std::string& n : notes(s.results[i - 1]))
      EXPECT_NE(sec.find("<li>" + html_text(n) + "</li>"), std::string::npos) << n;
  }
}

// The largest table: 499 variables of 2000 sites, every one with
// intervals, bootstrap intervals, notes and the outliers of a skewed table
// rich in them (log-normal sites, 3 % of the analyses 3 to 10 times too
// high, as bench/make_table.py makes them), stays below 3 MB.
TEST(ReportHtml, FullTableUnderThreeMegabytes) {
  std::mt19937 rng(499);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<SiteValues> sites;
  for (int i = 0; i < 2000; ++i) {
    const double g = 3.0 + 0.9 * z(rng);
    SiteValues site(4);
    for (int b = 0; b < 2; ++b) {
      const double smp = g + 0.2 * z(rng);
      for (int a = 0; a < 2; ++a) {
        double x = std::exp(smp + 0.05 * z(rng));
        if (u(rng) < 0.03) x *= 3 + 7 * u(rng);
        site[static_cast<std::size_t>(b * 2 + a)] = static_cast<float>(x);
      }
    }
    sites.push_back(site);
  }
  const RobustDetail detail = analysed("Pb", sites, 2.0f, 95.0f).detail;
  ASSERT_GT(detail.outliers.size(), 100u);
  TableSummary s = generated_summary(499);
  for (VariableResult& v : s.results) {
    v.intervals.computed = true;
    v.intervals.sd_analytical = v.intervals.sd_sampling = v.intervals.sd_measurement = {0.12345678901234567, 1.2345678901234567};
    v.intervals.urel_measurement = {10.123456789012345, 30.123456789012345};
    v.intervals.dof_measurement = 3.5123456789;
    v.intervals.k_t = 2.7764451051977987;
    v.intervals.urel_measurement_kt = 27.123456789012345;
    v.bootstrap.replicates = 2000;
    v.bootstrap.sd_measurement = v.bootstrap.urel_measurement = v.bootstrap.share_geochemical =
        v.bootstrap.share_sampling = v.bootstrap.share_analytical = {0.12345678901234567, 1.2345678901234567};
    v.sites = 5;
    v.detail = detail;
  }
  const std::string html = report_html(s);
  EXPECT_EQ(count(html, "<section class=\"var\""), 499u);
  EXPECT_LT(html.size(), 3u * 1000 * 1000);
  RecordProperty("bytes", static_cast<int>(html.size()));
}

// Values at the ends of the float range, negative, infinite and not a
// number: every chart coordinate stays a finite number.
TEST(ReportHtml, ChartsStayFiniteOnExtremeValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {3.4028235e38f, -3.4028235e38f, 1e-45f, -1e-45f, 0.0f, -0.0f, inf, -inf, nan, -12.5f};
  TableSummary s = run_facts();
  for (const float a : values)
    for (const float b : values) {
      VariableResult v{};
      v.sites = 10;
      v.classical.urel[2] = a;
      v.robust.urel[2] = b;
      for (int k = 0; k < 3; ++k) v.classical.share[k] = a, v.robust.share[k] = k == 0 ? b : a;
      v.intervals.computed = true;
      v.intervals.urel_measurement = {static_cast<double>(b), static_cast<double>(a)};
      v.bootstrap.replicates = 10;
      v.bootstrap.urel_measurement = {-1e308, 1e308};
      s.results.push_back(v);
    }
  const std::string html = report_html(s);
  const std::regex number_attribute(" (?:x|y|x1|x2|y1|y2|width|height|d)=\"([^\"]*)\"");
  int seen = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), number_attribute); it != std::sregex_iterator(); ++it) {
    const std::string value = (*it)[1].str();
    ASSERT_EQ(value.find_first_not_of("0123456789.-MHVhL "), std::string::npos) << value;
    ++seen;
  }
  EXPECT_GT(seen, 1000);
}

TEST(ReportHtml, KeepsTheFlags) {
  TableSummary s = run_facts();
  VariableResult v{};
  v.classical.ybar = 1e-40f;
  v.classical.urel[2] = 1e-39f;
  v.robust.share[0] = 1e-40f;
  s.results = {v};
  fp_clear();
  const std::string html = report_html(s);
  EXPECT_EQ(fp_flags(), 0u);
}


// Why the robust U' differs from the classical, where it does by more than
// a factor 1.5: its outliers, or many moderately large differences.
TEST(ReportHtml, WhyRobustAndClassicalDiffer) {
  struct Case {
    float classical, robust;
    int outliers;
    const char* why;  // "" for no note
  };
  const Case cases[] = {
      {30.0f, 10.0f, 1, "because of the outlier listed below."},
      {30.0f, 10.0f, 3, "because of the 3 outliers listed below."},
      {30.0f, 10.0f, 9, "because of the 9 outliers (the largest listed below)."},
      {10.0f, 30.0f, 0, "because of many moderately large differences (no residual beyond 3 scales)."},
      {14.9f, 10.0f, 2, ""},  // a factor 1.49
      {30.0f, std::numeric_limits<float>::quiet_NaN(), 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TableSummary s = run_facts();
    VariableResult v{};
    v.sites = 10;
    v.classical.urel[2] = c.classical;
    v.robust.urel[2] = c.robust;
    v.detail.computed = true;
    v.detail.site_centres.assign(10, 1.0f);
    Outlier o;
    o.value_count = 1;
    o.site = 1;
    o.size = 4;
    v.detail.outliers.assign(static_cast<std::size_t>(c.outliers), o);
    s.results = {v};
    const std::string html = report_html(s);
    const std::string head = "<p class=\"why\">The robust U\u2032 differs from the classical ";
    if (*c.why == '\0') {
      EXPECT_EQ(html.find("<p class=\"why\">"), std::string::npos);
    } else {
      EXPECT_NE(html.find(head + c.why + "</p>"), std::string::npos);
    }
  }
}

// The picture of the sites: every site's values up to 200 sites, the
// centres' line and the largest outliers above; nothing without a detail.
TEST(ReportHtml, PictureOfTheSites) {
  TableSummary s = run_facts();
  VariableResult small{};
  small.sites = 3;
  small.detail.computed = true;
  small.detail.site_centres = {1.0f, 3.0f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    SitePoint p{};
    for (float& x : p.value) x = static_cast<float>(i + 1);
    p.centre = static_cast<float>(i + 1);
    small.detail.sites.push_back(p);
  }
  small.detail.sites[1].value_mark[2] = 2;  // an outlier
  small.detail.sites[2].value_mark[0] = 1;  // a limited value
  VariableResult large{};
  large.sites = 300;
  large.detail.computed = true;
  for (int i = 0; i < 300; ++i) large.detail.site_centres.push_back(static_cast<float>(i % 17));
  Outlier o;
  o.level = 2, o.site = 5, o.value_count = 1, o.values[0] = 40.0f, o.size = 9;
  large.detail.outliers = {o};
  VariableResult none{};
  none.sites = 3;
  s.results = {small, large, none};
  const std::string html = report_html(s);
  const std::string a = section(html, 1), b = section(html, 2), c = section(html, 3);
  EXPECT_NE(a.find("<figure class=\"sites\">"), std::string::npos);
  EXPECT_NE(a.find("<use href=\"#pk\"/>"), std::string::npos);
  EXPECT_NE(a.find("class=\"dot ov2\""), std::string::npos);  // the outlier, drawn large
  EXPECT_NE(a.find("class=\"dot p1\" stroke-width=\"4\""), std::string::npos);  // the limited one, ringed
  EXPECT_NE(b.find("<use href=\"#lk\"/>"), std::string::npos);
  EXPECT_NE(b.find("<path class=\"sq\" d=\"M"), std::string::npos);
  EXPECT_EQ(b.find("class=\"dot p1\""), std::string::npos);   // no site's values
  EXPECT_EQ(c.find("<figure class=\"sites\">"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
