// report.html: the page's head and reading guide, the overview, and a
// section a variable with its figures table, its charts (summary/html_charts.cpp),
// the picture of its sites (summary/html_sites.cpp) and its outliers.
#include <algorithm>
#include <string>
#include <vector>

#include "summary/html_parts.h"
#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

namespace velmaro {

namespace {

// An interval's limit to single precision, as in the summary files: the
// same on every build, whatever the last bits of the system's mathematical
// library.
double single(double x) { return static_cast<double>(static_cast<float>(x)); }

// A single double, and an interval cell (or an empty one): to the run's
// significant digits, like every figure of the page (summary.csv holds
// every digit).
void interval_end(std::string& out, double wide, int digits) {
  out += significant(static_cast<float>(single(wide)), digits);
}

// A null interval still writes an empty cell, so that the cells after it stay under their own
// headings. The limits are narrowed to single precision just as interval_end does it.
void interval_cell(std::string& out, const Interval* ci, int digits) {
  if (ci == nullptr) {
    out += "<td>";
    return;
  }
  out += "<td class=\"ci\">" + significant(static_cast<float>(ci->lo), digits) + " \u2013 " +
         significant(static_cast<float>(ci->hi), digits);
}

// The placeholder gives a nameless variable something to show, and in the overview something to
// click, since the name is the text of the link there. A real name goes through append_html
// because it is text from the table and not markup.
void name_html(std::string& out, const std::string& name) {
  if (name.empty()) {
    out += "<i>(no name)</i>";
    return;
  }
  out += "<span class=\"nm\">";
  append_html(out, name);
  out += "</span>";
}

// 6. The table of both analyses' figures: one row a figure, classical
//    beside robust, an interval column after each where intervals exist.
//    The cells and rows leave out their optional end tags (the table is
//    the bulk of a large page).
struct FiguresTable {
  // The page being built: rows are appended straight to it, so the string must outlive this
  // object.
  std::string& out;
  bool ci;  // a column of classical intervals
  bool bs;  // a column of bootstrap intervals
  int digits;

  // The heading spans the whole table: label, classical and robust make 3 columns, and each
  // interval column adds one, so 4 with one kind of interval and 5 with both. The title is written
  // as markup, and one caller passes a sub tag in it.
  void group(const char* title) {
    out += "<tr class=\"h\"><th colspan=\"" + std::to_string(3 + (ci ? 1 : 0) + (bs ? 1 : 0)) + "\">";
    out += title;
  }
  // Cells go out in the order label, classical, its interval, robust, its interval, which must
  // stay the order of the head in figures_table. A null figure gives an empty cell. An interval is
  // looked at only when its column exists; when the column does not, the pointer is ignored and no
  // cell is written.
  void row(const char* label, const float* c, const Interval* c_ci, const float* r, const Interval* r_ci) {
    out += "<tr><th>";
    out += label;
    out += "<td>";
    if (c != nullptr) figure(out, *c, digits);
    if (ci) interval_cell(out, c_ci, digits);
    out += "<td>";
    if (r != nullptr) figure(out, *r, digits);
    if (bs) interval_cell(out, r_ci, digits);
  }
  // A row of the robust column alone, given as its text.
  void row_text(const std::string& label, const std::string& r) {
    // The label and the text are written as they stand, without escaping, so they must already be
    // fit for HTML. The classical cell and its interval cell, if there is one, are left empty.
    out += "<tr><th>" + label + "<td>";
    if (ci) out += "<td>";
    out += "<td>" + r;
    if (bs) out += "<td>";
  }
  // The counterpart of row_text for a figure of the classical column alone. The value passes
  // through interval_end, so it is narrowed to single precision before it is rounded to the run's
  // digits.
  void row_double(const char* label, double c) {
    out += "<tr><th>";
    out += label;
    out += "<td>";
    interval_end(out, c, digits);
    if (ci) out += "<td>";
    out += "<td>";
    if (bs) out += "<td>";
  }
};

// Each kind of interval is held as a pointer that is null when it was not computed. The two
// pointers decide both which columns the table has and what each row passes on, so head and rows
// cannot disagree. A row whose figure has no interval passes null and gets an empty cell in that
// column.
void figures_table(std::string& out, const VariableResult& v, const TableSummary& s) {
  const ClassicalResult& c = v.classical;
  const RobustResult& r = v.robust;
  const ClassicalIntervals* ci = v.intervals.computed ? &v.intervals : nullptr;
  const BootstrapIntervals* bs = v.bootstrap.replicates > 0 ? &v.bootstrap : nullptr;
  FiguresTable t{out, ci != nullptr, bs != nullptr, s.digits};
  // Columns are matched to cells by position: label and classical first, then the classical
  // interval if present, robust, and the bootstrap interval if present. A column added here needs
  // its heading below and its cell in every method of FiguresTable.
  out += "<table class=\"fig\"><colgroup><col><col>";
  if (t.ci) out += "<col>";
  out += "<col class=\"r\">";
  if (t.bs) out += "<col>";
  out += "</colgroup><thead><tr><th>Figure</th><th>Classical</th>";
  if (t.ci) out += "<th>" + shortest(v.cl) + "\u00a0% interval</th>";
  out += "<th class=\"r\">Robust</th>";
  // bs can be followed here because t.bs was set from its not being null.
  if (t.bs)
    out += "<th>Bootstrap interval<br><small>" + std::to_string(bs->replicates) + " replicates, seed " +
           std::to_string(bs->seed) + "</small></th>";
  out += "</tr></thead><tbody>";
  t.group("Mean and spread");
  t.row("Mean", &c.ybar, nullptr, &r.am, nullptr);
  t.row("Total standard deviation", &c.sd_total, nullptr, &r.sd_total, nullptr);
  t.group("Standard deviation");
  t.row("Geochemical (between sites)", &c.sd[geochemical], nullptr, &r.sd[geochemical], nullptr);
  t.row("Sampling", &c.sd[sampling], ci ? &ci->sd_sampling : nullptr, &r.sd[sampling], nullptr);
  t.row("Analytical", &c.sd[analytical], ci ? &ci->sd_analytical : nullptr, &r.sd[analytical], nullptr);
  t.row("Measurement", &c.sd[measurement], ci ? &ci->sd_measurement : nullptr, &r.sd[measurement],
        bs ? &bs->sd_measurement : nullptr);
  t.group("Variance");
  t.row("Geochemical", &c.var[geochemical], nullptr, &r.var[geochemical], nullptr);
  t.row("Sampling", &c.var[sampling], nullptr, &r.var[sampling], nullptr);
  t.row("Analytical", &c.var[analytical], nullptr, &r.var[analytical], nullptr);
  t.row("Measurement", &c.var[measurement], nullptr, &r.var[measurement], nullptr);
  t.group("Share of the total variance, %");
  t.row("Geochemical", &c.share[geochemical], nullptr, &r.share[geochemical], bs ? &bs->share_geochemical : nullptr);
  t.row("Sampling", &c.share[sampling], nullptr, &r.share[sampling], bs ? &bs->share_sampling : nullptr);
  t.row("Analytical", &c.share[analytical], nullptr, &r.share[analytical], bs ? &bs->share_analytical : nullptr);
  t.row("Measurement", &c.share[measurement], nullptr, &r.share[measurement], nullptr);
  // An undefined fitness leaves the row out altogether. The limit in the label is the one the
  // verdict was reached with.
  const Fitness fit = fitness(v, s.fit_share);
  if (fit != Fitness::undefined)
    t.row_text("Fit for purpose (\u2264 " + shortest(s.fit_share) + "\u00a0%)", std::string(fitness_text(fit)));
  t.group("Expanded relative uncertainty U\u2032, %");
  t.row("Sampling", &c.urel[0], nullptr, &r.urel[0], nullptr);
  t.row("Analytical", &c.urel[1], nullptr, &r.urel[1], nullptr);
  t.row("Measurement", &c.urel[2], ci ? &ci->urel_measurement : nullptr, &r.urel[2],
        bs ? &bs->urel_measurement : nullptr);
  // These rows exist only with the classical intervals, so the table has its classical interval
  // column whenever row_double is called, and that cell stays empty.
  if (ci != nullptr) {
    t.row_double("Measurement, with k<sub>t</sub>", ci->urel_measurement_kt);
    t.row_double("k<sub>t</sub> (Student\u2019s t)", ci->k_t);
    t.row_double("Effective degrees of freedom", ci->dof_measurement);
  }
  t.group("Expanded uncertainty factor F<sub>U</sub>");
  const RobustDetail& x = v.detail;
  // row takes the address of a float, so the factors are narrowed into an array that lives until
  // the three rows are written. Its addresses are handed on only when the factors were computed;
  // otherwise the robust cells stay empty.
  float fu[3];
  for (int k = 0; k < 3; ++k) fu[k] = static_cast<float>(x.ufactor[k]);
  t.row("Sampling", &c.ufactor[0], nullptr, x.ufactor_computed ? &fu[0] : nullptr, nullptr);
  t.row("Analytical", &c.ufactor[1], nullptr, x.ufactor_computed ? &fu[1] : nullptr, nullptr);
  t.row("Measurement", &c.ufactor[2], nullptr, x.ufactor_computed ? &fu[2] : nullptr, nullptr);
  // The rows of this group are filled from the robust result alone, so their classical cells stay
  // empty.
  t.group("Uncertainty of one sample and of a site");
  t.row("u, one sample", nullptr, nullptr, &r.u, nullptr);
  t.row("Expanded eu, one sample", nullptr, nullptr, &r.eu, nullptr);
  t.row("Expanded relative eu, one sample, %", nullptr, nullptr, &r.eu_rel, nullptr);
  t.row("U, mean of a site\u2019s four results", nullptr, nullptr, &r.u_site, nullptr);
  t.row("Expanded relative eU, site, %", nullptr, nullptr, &r.eu_site_rel, nullptr);
  out += "</tbody></table>";
}

// 8. The outliers, largest first: at most listed_outliers rows, the rest
//    counted (every one is in summary.json).
constexpr std::size_t listed_outliers = 5;
// Rows of the list of a table too large for the picture of every site.
constexpr std::size_t listed_large = 3;
// Ties both list lengths to whole_outliers: raising either above it stops the build.
static_assert(listed_outliers <= whole_outliers && listed_large <= whole_outliers);

// Writes nothing when the robust detail was not computed. The rows are the first entries of
// x.outliers as they stand, with no sorting here, so the list must arrive with the largest first.
void outliers_list(std::string& out, const VariableResult& v, const TableSummary& s) {
  const int digits = s.digits;
  const RobustDetail& x = v.detail;
  if (!x.computed) return;
  out += "<p class=\"oc\">Outliers (beyond 3 scales): analytical <b>" + integer_text(x.outlier_count[0]) +
         "</b>, sampling <b>" + integer_text(x.outlier_count[1]) + "</b>, geochemical <b>" +
         integer_text(x.outlier_count[2]) + "</b></p>";
  // The line of counts above is kept even when all three are zero, which tells the reader that
  // outliers were looked for; only the table is dropped.
  if (x.outliers.empty()) return;
  out += "<table class=\"ol\"><thead><tr><th>Outlier<th>Site<th>Sample<th>Values<th>Size</thead><tbody>";
  // An empty x.sites picks the shorter list. With 12 outliers held, 5 rows are shown when x.sites
  // is filled and 3 when it is empty; with 2 held, both cases show 2.
  const std::size_t shown = std::min(x.sites.empty() ? listed_large : listed_outliers, x.outliers.size());
  for (std::size_t k = 0; k < shown; ++k) {
    const Outlier& o = x.outliers[k];
    out += "<tr><td>" + std::string(robust_level_names[o.level]) + "<td>";
    append_html(out, site_text(s, o.site));
    out += "<td>";
    // Only level 0 names a sample. The cell itself is written for every level, to keep the five
    // columns in line.
    if (o.level == 0) out += integer_text(o.sample);
    out += "<td>";
    for (int m = 0; m < o.value_count; ++m) out += (m > 0 ? ", " : "") + significant(o.values[m], digits);
    // The size has three significant digits whatever the run's setting, unlike the values beside
    // it.
    out += "<td>" + significant(o.size, 3);
  }
  // The total comes from outliers_found, as in why_differ, so the two texts agree on the number.
  // With 12 found and 5 shown the last row reads "and 7 more in summary.json"; its cell spans all
  // five columns.
  if (shown < outliers_found(x))
    out += "<tr><td colspan=\"5\">and " + integer_text(outliers_found(x) - shown) + " more in summary.json";
  out += "</tbody></table>";
}

// 9. Why the robust U' differs from the classical, where it does by more
//    than differ_factor.
void why_differ(std::string& out, const VariableResult& v) {
  // Says nothing unless the robust detail exists and analyses_differ holds. The wording must
  // follow what outliers_list will show further down the page, so the limit is chosen by the same
  // test on the sites: with sites held, 4 outliers are "listed below", while of 8 only "the
  // largest" are. A change to the list's length rule has to be made in both functions.
  if (!v.detail.computed || !analyses_differ(v)) return;
  const std::size_t n = outliers_found(v.detail);
  out += "<p class=\"why\">The robust U\u2032 differs from the classical because of ";
  if (n == 0) out += "many moderately large differences (no residual beyond 3 scales).";
  else if (n == 1) out += "the outlier listed below.";
  else if (n <= (v.detail.sites.empty() ? listed_large : listed_outliers))
    out += "the " + integer_text(n) + " outliers listed below.";
  else out += "the " + integer_text(n) + " outliers (the largest listed below).";
  out += "</p>\n";
}

// The badge of fitness for purpose: in the overview, whose column says
// what it is, a short one.
void fit_badge(std::string& out, const VariableResult& v, float limit, bool short_text = false) {
  // An undefined fitness matches neither test, so nothing is written and the overview's cell stays
  // empty.
  const Fitness f = fitness(v, limit);
  if (f == Fitness::yes) out += short_text ? "<b class=\"fit\">yes</b>" : "<b class=\"fit\">fit for purpose</b>";
  if (f == Fitness::no) out += short_text ? "<b class=\"fit nf\">no</b>" : "<b class=\"fit nf\">not fit for purpose</b>";
}

// Puts "; " between the notes, as summary.csv does: "a" and "b" give "a; b", and an empty list
// gives an empty text.
std::string joined_notes(const std::vector<std::string>& list) {
  std::string all;
  for (const std::string& n : list) {
    if (!all.empty()) all += "; ";
    all += n;
  }
  return all;
}

}  // namespace

// Builds the whole page in one string, from top to bottom. The overview loop must run before the
// loop over the sections, because it fills all_notes, which the sections then read by the same
// index.
std::string report_html(const TableSummary& s) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  std::string out;
  // A starting size only, to spare repeated growth: 10 variables reserve 66384 bytes, and a longer
  // page simply makes the string grow.
  out.reserve(16384 + s.results.size() * 5000);
  // Escaped once here because the path is used twice, in the title and in the list of the run's
  // facts. The k and P below are the run's own; each section prints its variable's cf and cl
  // instead.
  const std::string path = html_text(s.table_path);
  const std::string k = shortest(s.k);
  const std::string p = shortest(s.p);

  // 7. The head: what the page is, the run, the reading guide.
  bool other_designs = false;
  // One variable with a design that is not whole is enough to set this. It then holds for the
  // entire page: the guide gains its paragraph on designs, and every section, those of whole
  // designs included, shows its design and coefficients.
  for (const VariableResult& v : s.results) other_designs = other_designs || !v.design.whole;
  // The policy lets the browser apply inline styles and load nothing else, so the page has to
  // carry all it needs. A script, a linked style sheet or an image file added later would be
  // blocked until this line allows it.
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>Measurement uncertainty \u2013 " + path + "</title>\n<style>";
  // The style sheet is written into the page itself, since the policy above refuses one loaded
  // from outside.
  out += page_style();
  out += "</style>\n</head>\n<body>\n<div class=\"wrap\">\n<header>\n<p class=\"kicker\">" +
         html_text(s.program) + " \u00b7 uncertainty report</p>\n"
         "<h1>Measurement uncertainty from duplicate sampling</h1>\n<dl class=\"run\">";
  out += "<div><dt>Table</dt><dd><span class=\"nm\">" + path + "</span> <small>(" +
         std::to_string(s.table_bytes) + " bytes)</small></dd></div>";
  out += "<div><dt>Analysed (UTC)</dt><dd>" + html_text(s.date_time_utc) + "</dd></div>";
  out += "<div><dt>Program</dt><dd>" + html_text(s.program) + " " + html_text(s.version) + " <small>" +
         html_text(s.build) + "</small></dd></div>";
  out += "<div><dt>Coverage factor k</dt><dd>" + k + "</dd></div>";
  out += "<div><dt>Confidence level P</dt><dd>" + p + " %</dd></div>";
  out += "<div><dt>Variables</dt><dd>" + std::to_string(s.results.size()) + "</dd></div>";
  if (!s.sites.empty()) {
    // The sites by their names as the table writes them: the first 20.
    constexpr std::size_t shown = 20;
    out += "<div><dt>Sites</dt><dd>";
    for (std::size_t i = 0; i < s.sites.size() && i < shown; ++i) {
      if (i > 0) out += ", ";
      out += "<span class=\"nm\">";
      append_html(out, s.sites[i]);
      out += "</span>";
    }
    // The number in brackets is the total and not the remainder: 25 sites give 20 names, then an
    // ellipsis and (25).
    if (s.sites.size() > shown) out += " \u2026 <small>(" + std::to_string(s.sites.size()) + ")</small>";
    out += "</dd></div>";
  }
  // The factor k, the fitness limit and the digits are filled in from the run. The other numbers
  // are fixed text, among them the limits of 1.5 and 3 scales, and must be edited by hand if the
  // analysis changes. The "one value in eight" is the part of a normal distribution beyond 1.5
  // standard deviations on either side, about 13 %.
  out += "</dl>\n<p class=\"guide\"><b>How to read this report.</b> U\u2032 is the expanded relative "
         "uncertainty of measurement: U\u2032 = k \u00b7 s<sub>meas</sub> / mean \u00b7 100 %, where "
         "s<sub>meas</sub> is the standard deviation of measurement (sampling and analysis together: "
         "s<sub>meas</sub>\u00b2 = s<sub>samp</sub>\u00b2 + s<sub>anal</sub>\u00b2) and k = " + k +
         " the coverage factor. <b>Report the robust U\u2032 for one sample.</b> The robust analysis of "
         "variance limits the weight of outlying sites, samples and analyses; the classical one "
         "counts every value fully, so that a few outliers can inflate its figures: where the two "
         "differ much, the data hold outliers worth a look. An interval given for U\u2032 shows how well "
         "this experiment fixes s<sub>meas</sub>; it leaves the mean\u2019s own uncertainty out. The "
         "shares split the total variance into its geochemical (between sites), sampling and "
         "analytical parts.</p>\n<p class=\"guide\"><b>Outliers.</b> At its last pass the robust analysis "
         "limits every residual beyond 1.5 of its level\u2019s scales: about one value in eight on clean data, "
         "and no outliers. An outlier is a residual beyond 3 scales (size |residual| / (\u221a((m\u22121)/m) "
         "\u00b7 scale) above 3, m the size of its group): an analysis far from its sample\u2019s other "
         "analysis, a sample far from its site\u2019s other sample, or a site far from the robust mean. "
         "<b>F<sub>U</sub></b>, the expanded uncertainty factor exp(k\u00b7s) from the analyses of the natural "
         "logarithms, gives the interval from x/F<sub>U</sub> to x\u00b7F<sub>U</sub>: prefer it to U\u2032 for "
         "skewed (log-normal) data, and its robust figure. <b>Fit for purpose</b> here means that the robust "
         "measurement variance is at most " + shortest(s.fit_share) + " % of the total (the criterion of "
         "Ramsey, Thompson and Hale, 1992, for geochemical surveys: it applies where the variance between "
         "sites is the signal of interest, as in mapping; set the limit with --fit-share). Figures show " +
         integer_text(s.digits) + " significant digits; summary.csv holds every digit.</p>\n";
  if (other_designs)
    out += "<p class=\"guide\"><b>Designs.</b> Each variable\u2019s heading says the design its values make. "
           "With two samples of two analyses at every site the analyses are the program\u2019s own, as in the "
           "balanced design of the guides. With b samples of r analyses at every site (an extended balanced design) "
           "they are the same analyses with those counts. A site where only one sample is analysed twice (three "
           "values: S1A1, S1A2, S2A1) saves a third of the extra analyses; tables of such sites, alone or mixed "
           "with sites of four values (unbalanced), go through the general estimators: the ANOVA-type estimators "
           "of the nested random model (Searle, 1971) with the coefficients k1, k2, k3 of the expected mean "
           "squares, and the robust estimator written as Huber equations with each difference standardised by "
           "its own variance; their intervals are approximate where three- and four-value sites mix. Duplicate "
           "samples analysed once each give the measurement SD only: its sampling and analytical parts are not "
           "told apart unless the laboratory\u2019s repeatability SD is given (--analytical-sd). A site where "
           "fewer than two samples hold a value is left out of that variable, with a note.</p>\n";
  // Notes on the table as a whole appear once, here. They are not mixed into the variables' notes
  // below, whereas summary.csv repeats them in every row.
  if (!s.table_notes.empty()) {
    out += "<ul class=\"notes\">";
    for (const std::string& n : s.table_notes) {
      out += "<li>";
      append_html(out, n);
      out += "</li>";
    }
    out += "</ul>\n";
  }
  out += "</header>\n<main>\n";
  // Written once, ahead of the overview's share bars and the charts of the sections.
  out += chart_parts();

  // 8. The overview: a row a variable, linked to its section.
  out += "<section id=\"overview\">\n<h2>Overview</h2>\n<table class=\"ov\"><thead><tr>"
         "<th>Variable</th><th>Sites</th><th>Robust mean</th><th>Robust U\u2032, %</th>"
         "<th>Classical U\u2032, %</th><th>Robust variance shares<br><span class=\"key\">"
         "<span><i class=\"g\"></i>geochemical</span><span><i class=\"s\"></i>sampling</span>"
         "<span><i class=\"a\"></i>analytical</span></span></th><th>Fit for purpose<br><small>measurement share \u2264 " +
         shortest(s.fit_share) + "\u00a0%</small></th><th>Notes</th></tr></thead>\n<tbody>\n";
  // Each variable's notes are made once and used twice: counted in the overview and listed in its
  // section. Both loops go through s.results in order, so entry i belongs to result i.
  std::vector<std::vector<std::string>> all_notes;
  all_notes.reserve(s.results.size());
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    const VariableResult& v = s.results[i];
    all_notes.push_back(notes(v));
    // The link goes by position, #v1 for the first variable, and must match the id its section
    // gets in the next loop. A name would not do as an id, since it can be empty.
    out += "<tr><td><a href=\"#v" + std::to_string(i + 1) + "\">";
    name_html(out, variable_name(s, i));
    out += "</a></td><td>" + std::to_string(v.sites) + "</td><td>" + significant(v.robust.am, s.digits) +
           "</td><td>" + significant(v.robust.urel[2], s.digits) + "</td><td>" +
           significant(v.classical.urel[2], s.digits) + "</td><td>";
    share_bar(out, v.robust.share);
    out += "</td><td>";
    fit_badge(out, v, s.fit_share, true);
    out += "</td><td>";
    // The cell shows how many notes there are, and the notes themselves appear as the tooltip.
    // They stand inside a double-quoted attribute, so this relies on append_html to escape a
    // double quote. A variable without notes gets an empty cell.
    if (!all_notes.back().empty()) {
      out += "<span class=\"flag\" title=\"";
      append_html(out, joined_notes(all_notes.back()));
      out += "\">" + std::to_string(all_notes.back().size()) + "</span>";
    }
    out += "</td></tr>\n";
  }
  out += "</tbody></table>\n</section>\n";

  // 9. A section a variable: notes, figures, charts.
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    const VariableResult& v = s.results[i];
    out += "<section class=\"var\" id=\"v" + std::to_string(i + 1) + "\">\n<h2><span class=\"no\">" +
           std::to_string(i + 1) + "</span>";
    name_html(out, variable_name(s, i));
    // The design in the heading where the table's variables are not all
    // two samples of two analyses at every site (the reading guide says
    // that they are, otherwise).
    std::string of_table;
    if (other_designs) {
      out += "<small class=\"design\">" + design_words(v.design) + "</small>";
      // Added only when the design left sites out: 48 used of 50 in the table reads "48 of 50
      // sites", while a full table reads "50 sites".
      if (v.design.sites_used != v.design.sites_in_table) of_table = " of " + integer_text(v.design.sites_in_table);
    }
    out += "</h2>\n<p class=\"sub\">" + std::to_string(v.sites) + of_table + (v.sites == 1 ? " site" : " sites") +
           " \u00b7 k = " + shortest(v.cf) + " \u00b7 P = " + shortest(v.cl) + " % \u00b7 robust U\u2032 <b>" +
           significant(v.robust.urel[2], s.digits) + " %</b> \u00b7 classical U\u2032 " +
           significant(v.classical.urel[2], s.digits) + " %";
    // The values the design used and its coefficients of the expected mean
    // squares, as summary.csv's last columns give them.
    if (other_designs)
      out += " \u00b7 " + integer_text(v.design.values_used) + " values \u00b7 k1 = " +
             significant(v.design.k1, s.digits) + ", k2 = " + significant(v.design.k2, s.digits) +
             ", k3 = " + significant(v.design.k3, s.digits);
    out += "</p>\n";
    if (!all_notes[i].empty()) {
      out += "<ul class=\"notes\">";
      for (const std::string& n : all_notes[i]) {
        out += "<li>";
        append_html(out, n);
        out += "</li>";
      }
      out += "</ul>\n";
    }
    // Interval columns make the table wide: the charts go above it.
    why_differ(out, v);
    // The same two tests by which figures_table adds its interval columns, so the wide layout is
    // chosen exactly when the table has at least one of them.
    const bool wide = v.intervals.computed || v.bootstrap.replicates > 0;
    out += wide ? "<div class=\"body wide\">" : "<div class=\"body\">";
    figures_table(out, v, s);
    out += "<div class=\"side\">";
    shares_chart(out, v);
    uncertainty_chart(out, v, s.digits);
    // Closes both the side column and the body, so that the picture of the sites and the list of
    // outliers follow below the table and charts and not inside either.
    out += "</div></div>\n";
    sites_picture(out, v);
    outliers_list(out, v, s);
    out += "\n<p class=\"back\"><a href=\"#overview\">Back to the overview</a></p>\n</section>\n";
  }

  // 10. The foot.
  out += "</main>\n<footer>Written by " + html_text(s.program) + " " + html_text(s.version) + " on " +
         html_text(s.date_time_utc) +
         " UTC. Every figure of this page is in summary.csv and summary.json beside it; the text "
         "reports (resultsX.txt) print the same figures in fixed fields.</footer>\n</div>\n</body>\n</html>\n";
  return out;
}

}  // namespace velmaro
