#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

namespace velmaro {

namespace {

// 1. The style sheet. The charts' rules name a class or an element alone:
//    the parts every chart shares are drawn once and <use>d, and a rule with
//    an ancestor in it would not reach their copies. Okabe-Ito colours (told apart with every common
//    colour-vision deficiency): geochemical blue, sampling orange,
//    analytical bluish green; robust vermillion, classical sky blue.
constexpr std::string_view style = R"(
:root{--geo:#0072B2;--smp:#E69F00;--ana:#009E73;--rob:#D55E00;--cla:#56B4E9;--ink:#1d232b;--mut:#5c6672;--line:#dde1e6;--soft:#f4f6f8;--tint:#fdf1e8}
*{box-sizing:border-box}
body{margin:0;color:var(--ink);background:#fff;font:14px/1.5 system-ui,"Segoe UI",Roboto,"Helvetica Neue",Arial,"DejaVu Sans",sans-serif}
.wrap{max-width:1160px;margin:0 auto;padding:28px 36px 40px}
a{color:#005a8c}
h1{font-size:25px;line-height:1.25;margin:2px 0 18px}
h2{font-size:19px;margin:0 0 2px;overflow-wrap:anywhere}
.design{font-size:13px;font-weight:400;color:var(--mut,#555);margin-left:8px}
.kicker{margin:0;font-size:12px;font-weight:600;letter-spacing:.08em;text-transform:uppercase;color:var(--rob)}
header{border-bottom:2px solid var(--ink);padding-bottom:20px}
dl.run{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:10px 28px;margin:0 0 18px}
dl.run dt{font-size:11px;letter-spacing:.06em;text-transform:uppercase;color:var(--mut)}
dl.run dd{margin:0;font-weight:600;overflow-wrap:anywhere}
dl.run dd small{font-weight:400;color:var(--mut)}
.guide{margin:0;padding:12px 16px;background:var(--soft);border-left:4px solid var(--rob)}
.guide b{font-weight:600}
section{margin-top:32px}
table{border-collapse:collapse;width:100%}
th,td{padding:4px 10px;text-align:left;vertical-align:middle;border-bottom:1px solid var(--line)}
thead th{font-size:12px;font-weight:600;color:var(--mut);border-bottom:2px solid var(--ink);vertical-align:bottom}
td:empty::after{content:"\2013";color:#b0b6bd}
.nm{white-space:pre-wrap;overflow-wrap:anywhere}
.ov td:nth-child(n+2):nth-child(-n+5),.ov th:nth-child(n+2):nth-child(-n+5){text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.ov td:first-child{min-width:150px;max-width:340px}
.ov td:nth-child(4){font-weight:700}
.ov tbody tr:nth-child(even){background:#fafbfc}
.ov svg{display:block;width:140px;height:12px}
.key{display:inline-flex;gap:10px;font-weight:400;white-space:nowrap}
.key i{display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:-1px}
.g{fill:var(--geo);background:var(--geo)}.s{fill:var(--smp);background:var(--smp)}.a{fill:var(--ana);background:var(--ana)}
.flag{display:inline-block;min-width:20px;height:20px;padding:0 6px;border-radius:10px;background:var(--rob);color:#fff;font-size:12px;font-weight:700;line-height:20px;text-align:center}
.var{border-top:1px solid var(--line);padding-top:20px}
.no{display:inline-block;min-width:34px;color:var(--mut);font-weight:400}
.sub{margin:0 0 14px;color:var(--mut)}
.sub b{color:var(--ink)}
.body{display:grid;grid-template-columns:minmax(0,1fr) 360px;gap:16px 40px;align-items:start}
.side{display:flex;flex-direction:column;gap:18px}
.wide{grid-template-columns:1fr}
.wide .side{order:-1;flex-direction:row;flex-wrap:wrap;gap:18px 48px}
.wide figure{flex:0 1 360px}
.wide .fig{max-width:940px}
figure{margin:0}
figure svg{display:block;width:100%;max-width:360px;height:auto}
figcaption{font-size:12px;color:var(--mut)}
text{font-size:11px;fill:var(--ink)}
.t{font-size:12px;font-weight:600}
.gr{stroke:var(--line)}
.ax{stroke:var(--ink)}
.eb{stroke:var(--ink);stroke-width:1.5;fill:none}
.rb{fill:var(--rob)}.cb{fill:var(--cla)}
.fig td,.fig thead th+th{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.fig tbody th{font-weight:400;padding-left:20px}
.fig tr.h th{padding:12px 10px 3px;font-size:11.5px;font-weight:600;letter-spacing:.05em;text-transform:uppercase;color:var(--mut);border-bottom:1px solid #9aa3ad}
.fig col.r{background:var(--tint)}
.fig thead .r{color:var(--rob)}
.fig .ci{color:var(--mut)}
.fig i{font-style:normal}
.fig small{font-weight:400}
.why{margin:0 0 14px;padding:6px 14px;border-left:4px solid var(--ink);background:var(--soft)}
.fit{display:inline-block;padding:0 8px;border-radius:10px;font-size:12px;font-weight:700;line-height:20px;border:1.5px solid var(--ink);white-space:nowrap}
.fit.nf{background:var(--ink);color:#fff}
.oc{margin:12px 0 4px}.ol{margin-top:4px}
.ol td{font-variant-numeric:tabular-nums}
.ol td:last-child{font-weight:700}
.sites{margin:14px 0 0}
.sites svg{display:block;width:100%;max-width:940px;height:auto}
.p1{stroke:var(--geo)}.p2{stroke:var(--smp)}
.dk{stroke:var(--ink)}.wh{stroke:#fff}.ov2{stroke:var(--rob)}.ce{stroke:var(--ink);stroke-width:1.5;fill:none}.cq{stroke:var(--rob);stroke-width:3}
.dot{fill:none;stroke-linecap:round}.sq{fill:none;stroke:var(--rob);stroke-width:7;stroke-linecap:square}
.notes{margin:0 0 16px;padding:8px 14px 8px 32px;background:var(--tint);border-left:4px solid var(--rob)}
.back{margin:12px 0 0;font-size:12px}
footer{margin-top:36px;padding-top:12px;border-top:1px solid var(--line);font-size:12px;color:var(--mut)}
@media (max-width:900px){.body{grid-template-columns:1fr}.side{flex-direction:row;flex-wrap:wrap}dl.run{grid-template-columns:1fr 1fr}.wrap{padding:18px}}
@media print{
@page{size:A4;margin:12mm 12mm}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{font-size:8.5pt}
.wrap{max-width:none;padding:0}
a{color:inherit;text-decoration:none}
.back{display:none}
th,td{padding:2px 8px}
.fig tr.h th{padding:7px 8px 2px}
.ov svg{width:110px}
.var{break-before:page;border-top:0;padding-top:0}
.body{display:flex;flex-direction:column;gap:10px}
.side{order:-1;flex-direction:row;gap:24px}
.side figure{flex:0 1 300px}
.wide .fig{max-width:none}
thead{display:table-header-group}
tr,figure,.notes{break-inside:avoid}
})";

// 2. Numbers. A figure shows the run's significant digits (4 unless
//    --digits says otherwise), rounded from its single-precision value (not
//    a number and infinity as the text reports write them); summary.csv
//    holds every digit.
void figure(std::string& out, float x, int digits) { out += significant(x, digits); }

bool finite(double x) { return std::isfinite(x); }

// A coordinate of a chart, to a tenth of a pixel, without a trailing ".0".
std::string px(double x) {
  char text[64];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, std::round(x * 10.0) / 10.0, std::chars_format::fixed, 1);
  std::string t(text, r.ptr);
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  if (t == "-0") t = "0";
  return t;
}

// A percentage for a chart label: one decimal.
std::string pct(double x) {
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 1);
  return std::string(text, r.ptr) + "\u2009%";
}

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

void interval_cell(std::string& out, const Interval* ci, int digits) {
  if (ci == nullptr) {
    out += "<td>";
    return;
  }
  out += "<td class=\"ci\">" + significant(static_cast<float>(ci->lo), digits) + " \u2013 " +
         significant(static_cast<float>(ci->hi), digits);
}

void name_html(std::string& out, const std::string& name) {
  if (name.empty()) {
    out += "<i>(no name)</i>";
    return;
  }
  out += "<span class=\"nm\">";
  append_html(out, name);
  out += "</span>";
}

// The three parts of the total variance, as drawn: geochemical, sampling,
// analytical; false when they cannot be drawn (not a number, no variance).
bool parts_of(const float* share, double (&parts)[3], double& sum) {
  parts[0] = static_cast<double>(share[geochemical]);
  parts[1] = static_cast<double>(share[sampling]);
  parts[2] = static_cast<double>(share[analytical]);
  sum = 0;
  for (double& p : parts) {
    if (!finite(p)) return false;
    p = std::max(0.0, p);
    sum += p;
  }
  return sum > 0;
}

constexpr const char* part_classes[3] = {"g", "s", "a"};

// 3. The stacked bar of the robust shares in the overview: a picture 100
//    units wide, stretched to its box.
void share_bar(std::string& out, const float* share) {
  double parts[3], sum;
  out += "<svg viewBox=\"0 0 100 10\" preserveAspectRatio=\"none\">";
  if (!parts_of(share, parts, sum)) {
    out += "<title>No shares: not a number</title><rect width=\"100\" height=\"10\" fill=\"#eef0f2\"/></svg>";
    return;
  }
  out += "<title>Geochemical " + pct(parts[0] / sum * 100) + ", sampling " + pct(parts[1] / sum * 100) +
         ", analytical " + pct(parts[2] / sum * 100) + "</title>";
  double x = 0;
  for (int k = 0; k < 3; ++k) {
    const double w = parts[k] / sum * 100.0;
    out += "<rect class=\"" + std::string(part_classes[k]) + "\" x=\"" + px(x) + "\" width=\"" + px(w) +
           "\" height=\"10\"/>";
    x += w;
  }
  out += "</svg>";
}

// What every chart of a kind has in common, drawn once and used by each:
// the titles, the share charts' key and column names, the U' charts' row
// names.
constexpr std::string_view chart_parts =
    "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs>"
    "<g id=\"sk\"><text class=\"t\" y=\"12\">Shares of the total variance</text>"
    "<rect class=\"g\" y=\"20\" width=\"10\" height=\"10\"/><text x=\"14\" y=\"29\">Geochemical</text>"
    "<rect class=\"s\" x=\"100\" y=\"20\" width=\"10\" height=\"10\"/><text x=\"114\" y=\"29\">Sampling</text>"
    "<rect class=\"a\" x=\"186\" y=\"20\" width=\"10\" height=\"10\"/><text x=\"200\" y=\"29\">Analytical</text>"
    "<g class=\"t\" text-anchor=\"middle\"><text x=\"68\" y=\"224\">Classical</text>"
    "<text x=\"228\" y=\"224\">Robust</text></g></g>"
    "<g id=\"uk\" class=\"t\"><text y=\"12\">U\u2032 of measurement, %</text>"
    "<text y=\"50\">Classical</text><text y=\"88\">Robust</text></g>"
    "<g id=\"pk\"><text class=\"t\" y=\"16\">The sites</text>"
    "<path class=\"dot p1\" stroke-width=\"5\" d=\"M100 12h0\"/>"
    "<path class=\"dot p2\" stroke-width=\"5\" d=\"M180 12h0\"/>"
    "<path class=\"dot dk\" stroke-width=\"8\" d=\"M260 12h0\"/><path class=\"dot p1\" stroke-width=\"4\" d=\"M260 12h0\"/>"
    "<path class=\"dot dk\" stroke-width=\"12\" d=\"M440 12h0\"/><path class=\"dot ov2\" stroke-width=\"7\" d=\"M440 12h0\"/>"
    "<path class=\"ce\" d=\"M590 12h12\"/>"
    "<text x=\"107\" y=\"16\">sample 1</text><text x=\"187\" y=\"16\">sample 2</text>"
    "<text x=\"268\" y=\"16\">limited (beyond 1.5 scales)</text><text x=\"450\" y=\"16\">outlier (beyond 3)</text>"
    "<text x=\"607\" y=\"16\">site\u2019s robust centre</text></g>"
    "<g id=\"lk\"><text class=\"t\" y=\"16\">The sites</text><path class=\"ce\" d=\"M100 12h16\"/>"
    "<text x=\"122\" y=\"16\">the sites\u2019 robust centres, lowest to highest</text><path class=\"sq\" "
    "d=\"M380 12h0\"/><text x=\"390\" y=\"16\">the largest outliers, at their sites (listed below)</text></g>"
    "</defs></svg>\n";

// 4. The chart of the variance shares: the classical column beside the
//    robust one, geochemical at the bottom, each part labelled with its
//    percentage beside the column (labels pushed apart where parts are thin).
void shares_chart(std::string& out, const VariableResult& v) {
  // Column places as in chart_parts.
  constexpr double top = 44, height = 160, col = 56;
  constexpr double xs[2] = {40, 200};
  out += "<figure><svg width=\"360\" height=\"232\" viewBox=\"0 0 360 232\"><use href=\"#sk\"/>";
  const float* shares[2] = {v.classical.share, v.robust.share};
  for (int c = 0; c < 2; ++c) {
    const double x = xs[c];
    double parts[3], sum;
    if (!parts_of(shares[c], parts, sum)) {
      out += "<rect x=\"" + px(x) + "\" y=\"" + px(top) + "\" width=\"" + px(col) + "\" height=\"" +
             px(height) + "\" fill=\"#eef0f2\"/><text x=\"" + px(x + col + 8) + "\" y=\"" +
             px(top + height / 2) + "\">not a number</text>";
      continue;
    }
    // Parts from the bottom up; each label wanted at the middle of its part.
    double y = top + height;
    double want[3];
    for (int k = 0; k < 3; ++k) {
      const double h = parts[k] / sum * height;
      y -= h;
      out += "<rect class=\"" + std::string(part_classes[k]) + "\" x=\"" + px(x) + "\" y=\"" + px(y) +
             "\" width=\"" + px(col) + "\" height=\"" + px(h) + "\"/>";
      want[k] = y + h / 2;
    }
    // Labels from the top (analytical) down, at least 14 px apart and within
    // the column: pushed down, then back up from the bottom.
    double at[3] = {want[2], want[1], want[0]};
    at[0] = std::max(at[0], top + 4);
    for (int k = 1; k < 3; ++k) at[k] = std::max(at[k], at[k - 1] + 14);
    at[2] = std::min(at[2], top + height - 4);
    for (int k = 1; k >= 0; --k) at[k] = std::min(at[k], at[k + 1] - 14);
    for (int k = 0; k < 3; ++k)
      out += "<text x=\"" + px(x + col + 6) + "\" y=\"" + px(at[k] + 4) + "\">" +
             pct(parts[2 - k] / sum * 100) + "</text>";
  }
  out += "</svg></figure>";
}

// An axis step of 1, 2, 2.5 or 5 times a power of ten, near a fifth of the
// span, and the decimals its labels need.
double nice_step(double span, int& decimals) {
  const double raw = span / 5;
  const int e = static_cast<int>(std::floor(std::log10(raw)));
  const double p = std::pow(10.0, e);
  for (const double m : {1.0, 2.0, 2.5, 5.0}) {
    if (m * p >= raw) {
      decimals = std::max(0, -e) + (m == 2.5 && e <= 0 ? 1 : 0);
      return m * p;
    }
  }
  decimals = std::max(0, -e - 1);
  return 10 * p;
}

std::string tick(double x, int decimals) {
  char text[400];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals);
  std::string t(text, r.ptr);
  if (t.find_first_not_of("-0.") == std::string::npos) t = "0";
  return t;
}

// 5. The chart of U' of measurement: a bar for each analysis, with its
//    interval as an error bar where one was computed.
void uncertainty_chart(std::string& out, const VariableResult& v, int digits) {
  const double value[2] = {static_cast<double>(v.classical.urel[2]), static_cast<double>(v.robust.urel[2])};
  const Interval* ci[2] = {v.intervals.computed ? &v.intervals.urel_measurement : nullptr,
                           v.bootstrap.replicates > 0 ? &v.bootstrap.urel_measurement : nullptr};
  // The span of the axis: zero, every finite value and interval end.
  double lo = 0, hi = 0;
  auto take = [&](double x) {
    if (finite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
  };
  for (int c = 0; c < 2; ++c) {
    take(value[c]);
    if (ci[c] != nullptr) take(ci[c]->lo), take(ci[c]->hi);
  }
  // Nothing to span, or a span beyond doubles: the axis from 0 to 1 (the
  //    bars are kept within the picture below).
  if (!(hi - lo > 0 && finite(hi - lo))) lo = 0, hi = 1;
  int decimals = 0;
  const double step = nice_step(hi - lo, decimals);
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  constexpr double left = 76, right = 300, bar = 24, axis_y = 112;
  constexpr double row[2] = {46, 84};  // as the row names of chart_parts
  auto sx = [&](double x) {
    return std::min(right + 40, std::max(left - 40, left + (x - lo) / (hi - lo) * (right - left)));
  };

  out += "<figure><svg width=\"360\" height=\"136\" viewBox=\"0 0 360 136\"><use href=\"#uk\"/>";
  // 5a. Grid lines with their labels, and the zero line.
  const int steps = std::min(10, static_cast<int>(std::lround((hi - lo) / step)));
  std::string grid, labels;
  for (int k = 0; k <= steps; ++k) {
    const double t = lo + k * step;
    const std::string x = px(sx(t));
    grid += "M" + x + " 26V" + px(axis_y);
    labels += "<text x=\"" + x + "\" y=\"" + px(axis_y + 14) + "\">" + tick(t, decimals) + "</text>";
  }
  const std::string x0 = px(sx(0));
  out += "<path class=\"gr\" d=\"" + grid + "\"/><g text-anchor=\"middle\">" + labels +
         "</g><path class=\"ax\" d=\"M" + x0 + " 26V" + px(axis_y) + "\"/>";
  // 5b. The bars, error bars and value labels.
  const char* fills[2] = {"cb", "rb"};
  for (int c = 0; c < 2; ++c) {
    const double y = row[c];
    if (!finite(value[c])) {
      out += "<text x=\"" + px(left + 6) + "\" y=\"" + px(y + 4) + "\">" + significant(value[c], digits) + "</text>";
      continue;
    }
    const double a = sx(0), b = sx(value[c]);
    out += "<rect class=\"" + std::string(fills[c]) + "\" x=\"" + px(std::min(a, b)) + "\" y=\"" +
           px(y - bar / 2) + "\" width=\"" + px(std::fabs(b - a)) + "\" height=\"" + px(bar) + "\"/>";
    double label_x = std::max(a, b);
    if (ci[c] != nullptr && finite(ci[c]->lo) && finite(ci[c]->hi)) {
      const std::string l = px(sx(ci[c]->lo)), h = px(sx(ci[c]->hi));
      out += "<path class=\"eb\" d=\"M" + l + " " + px(y) + "H" + h + "M" + l + " " + px(y - 7) + "V" +
             px(y + 7) + "M" + h + " " + px(y - 7) + "V" + px(y + 7) + "\"/>";
      label_x = std::max(label_x, sx(ci[c]->hi));
    }
    out += "<text x=\"" + px(label_x + 6) + "\" y=\"" + px(y + 4) + "\">" + significant(value[c], digits) +
           "\u2009%</text>";
  }
  out += "</svg>";
  if (ci[0] != nullptr || ci[1] != nullptr) {
    out += "<figcaption>Error bars: ";
    if (ci[0] != nullptr) out += "classical " + shortest(v.cl) + " % confidence interval";
    if (ci[0] != nullptr && ci[1] != nullptr) out += "; ";
    if (ci[1] != nullptr) out += "robust bootstrap interval";
    out += ". They leave the mean\u2019s own uncertainty out.</figcaption>";
  }
  out += "</figure>";
}

// 6. The table of both analyses' figures: one row a figure, classical
//    beside robust, an interval column after each where intervals exist.
//    The cells and rows leave out their optional end tags (the table is
//    the bulk of a large page).
struct Table {
  std::string& out;
  bool ci;  // a column of classical intervals
  bool bs;  // a column of bootstrap intervals
  int digits;

  void group(const char* title) {
    out += "<tr class=\"h\"><th colspan=\"" + std::to_string(3 + (ci ? 1 : 0) + (bs ? 1 : 0)) + "\">";
    out += title;
  }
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
    out += "<tr><th>" + label + "<td>";
    if (ci) out += "<td>";
    out += "<td>" + r;
    if (bs) out += "<td>";
  }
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

void figures_table(std::string& out, const VariableResult& v, const TableSummary& s) {
  const ClassicalResult& c = v.classical;
  const RobustResult& r = v.robust;
  const ClassicalIntervals* ci = v.intervals.computed ? &v.intervals : nullptr;
  const BootstrapIntervals* bs = v.bootstrap.replicates > 0 ? &v.bootstrap : nullptr;
  Table t{out, ci != nullptr, bs != nullptr, s.digits};
  out += "<table class=\"fig\"><colgroup><col><col>";
  if (t.ci) out += "<col>";
  out += "<col class=\"r\">";
  if (t.bs) out += "<col>";
  out += "</colgroup><thead><tr><th>Figure</th><th>Classical</th>";
  if (t.ci) out += "<th>" + shortest(v.cl) + "\u00a0% interval</th>";
  out += "<th class=\"r\">Robust</th>";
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
  const Fitness fit = fitness(v, s.fit_share);
  if (fit != Fitness::undefined)
    t.row_text("Fit for purpose (\u2264 " + shortest(s.fit_share) + "\u00a0%)", std::string(fitness_text(fit)));
  t.group("Expanded relative uncertainty U\u2032, %");
  t.row("Sampling", &c.urel[0], nullptr, &r.urel[0], nullptr);
  t.row("Analytical", &c.urel[1], nullptr, &r.urel[1], nullptr);
  t.row("Measurement", &c.urel[2], ci ? &ci->urel_measurement : nullptr, &r.urel[2],
        bs ? &bs->urel_measurement : nullptr);
  if (ci != nullptr) {
    t.row_double("Measurement, with k<sub>t</sub>", ci->urel_measurement_kt);
    t.row_double("k<sub>t</sub> (Student\u2019s t)", ci->k_t);
    t.row_double("Effective degrees of freedom", ci->dof_measurement);
  }
  t.group("Expanded uncertainty factor F<sub>U</sub>");
  const RobustDetail& x = v.detail;
  float fu[3];
  for (int k = 0; k < 3; ++k) fu[k] = static_cast<float>(x.ufactor[k]);
  t.row("Sampling", &c.ufactor[0], nullptr, x.ufactor_computed ? &fu[0] : nullptr, nullptr);
  t.row("Analytical", &c.ufactor[1], nullptr, x.ufactor_computed ? &fu[1] : nullptr, nullptr);
  t.row("Measurement", &c.ufactor[2], nullptr, x.ufactor_computed ? &fu[2] : nullptr, nullptr);
  t.group("Uncertainty of one sample and of a site");
  t.row("u, one sample", nullptr, nullptr, &r.u, nullptr);
  t.row("Expanded eu, one sample", nullptr, nullptr, &r.eu, nullptr);
  t.row("Expanded relative eu, one sample, %", nullptr, nullptr, &r.eu_rel, nullptr);
  t.row("U, mean of a site\u2019s four results", nullptr, nullptr, &r.u_site, nullptr);
  t.row("Expanded relative eU, site, %", nullptr, nullptr, &r.eu_site_rel, nullptr);
  out += "</tbody></table>";
}

// 7. The picture of the sites: every site's four values (sample 1 left,
//    sample 2 right, each with its two analyses) and its robust centre,
//    the sites ordered by their centre, for tables of up to picture_sites
//    sites; for larger ones the sites' centres as one line and the largest
//    outliers on it. Values limited by the robust analysis's last pass are
//    ringed, outliers drawn large and outlined: told apart by shape when
//    printed in grey.
constexpr std::size_t drawn_outliers = 8;
constexpr int centre_points = 10;  // points of the centres' line of a large table

// The picture's frame: a value axis on a log scale where every value drawn
// is above zero and they span more than a factor 20 (skewed data), else
// linear. Coordinates in whole units: the picture is 910 wide.
struct Picture {
  double left = 56, right = 900, top = 34, bottom = 270;
  double lo = 0, hi = 1;
  bool log = false;
  int n = 1;
  double x(double rank) const { return left + (rank + 0.5) * (right - left) / n; }
  double y(double value) const {
    const double at = log ? (std::log(value) - std::log(lo)) / (std::log(hi) - std::log(lo)) : (value - lo) / (hi - lo);
    return std::min(bottom + 8, std::max(top - 8, bottom - at * (bottom - top)));
  }
};

std::string whole(double x) { return integer_text(std::lround(x)); }

void dot(std::string& path, double x, double y) { path += "M" + whole(x) + " " + whole(y) + "h0"; }

void sites_picture(std::string& out, const VariableResult& v) {
  const RobustDetail& x = v.detail;
  const std::vector<float>& centres = x.site_centres;
  if (!x.computed || centres.empty()) return;
  const bool every = !x.sites.empty();
  // 1. The sites by their centre (not a number last): the rank of each
  //    site drawn, and the centres in order.
  std::vector<float> sorted;
  sorted.reserve(centres.size());
  for (const float c : centres)
    if (!std::isnan(c)) sorted.push_back(c);
  std::sort(sorted.begin(), sorted.end());
  // A site's rank: the first place of its centre among the sorted ones
  // (sites of equal centres side by side in the order of the table).
  std::vector<int> rank;
  if (every) {
    std::vector<int> order(centres.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const float ca = centres[static_cast<std::size_t>(a)], cb = centres[static_cast<std::size_t>(b)];
      if (std::isnan(cb)) return !std::isnan(ca);
      return ca < cb;
    });
    rank.resize(centres.size());
    for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = static_cast<int>(r);
  }
  auto rank_of = [&](int site) {
    if (every) return rank[static_cast<std::size_t>(site)];
    const float c = centres[static_cast<std::size_t>(site)];
    if (std::isnan(c)) return static_cast<int>(centres.size()) - 1;
    return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), c) - sorted.begin());
  };
  // 2. The span of the values drawn.
  Picture p;
  p.n = static_cast<int>(centres.size());
  bool any = false;
  auto take = [&](float value) {
    const double d = static_cast<double>(value);
    if (!finite(d)) return;
    if (!any) p.lo = p.hi = d, any = true;
    p.lo = std::min(p.lo, d), p.hi = std::max(p.hi, d);
  };
  for (const float c : centres) take(c);
  if (every)
    for (const SitePoint& site : x.sites)
      for (const float value : site.value) take(value);
  const std::size_t drawn = std::min(drawn_outliers, x.outliers.size());
  if (!every)
    for (std::size_t k = 0; k < drawn; ++k)
      for (int m = 0; m < x.outliers[k].value_count; ++m) take(x.outliers[k].values[m]);
  if (!(p.hi - p.lo > 0) || !finite(p.hi - p.lo)) p.lo -= 1, p.hi += 1;
  if (!finite(p.hi - p.lo)) p.lo = -1, p.hi = 1;
  p.log = p.lo > 0 && p.hi / p.lo > 20 && finite(std::log(p.hi) - std::log(p.lo));
  auto inside = [&](float value) { return finite(static_cast<double>(value)); };

  // 3. The dots and centre lines by their kind.
  std::string s1, s2, ringed1, ringed2, outer, centre, centre_limited, centre_out;
  const double half = std::min(4.0, (p.right - p.left) / p.n / 4);
  if (every) {
    for (std::size_t i = 0; i < x.sites.size(); ++i) {
      const SitePoint& site = x.sites[i];
      const double cx = p.x(rank_of(static_cast<int>(i)));
      for (int k = 0; k < 4; ++k) {
        if (!inside(site.value[k])) continue;
        const int sample = k / 2;
        const int mark = std::max(site.value_mark[k], site.sample_mark[sample]);
        const double dx = sample == 0 ? -half : half;
        std::string& to = mark == 2 ? outer : mark == 1 ? (sample == 0 ? ringed1 : ringed2) : sample == 0 ? s1 : s2;
        dot(to, cx + dx, p.y(static_cast<double>(site.value[k])));
      }
      if (inside(site.centre)) {
        std::string& to = site.site_mark == 2 ? centre_out : site.site_mark == 1 ? centre_limited : centre;
        to += "M" + whole(cx - 2 * half) + " " + whole(p.y(static_cast<double>(site.centre))) + "h" + whole(4 * half);
      }
    }
  } else {
    const int points = std::min(centre_points, p.n);
    int finite_sites = 0;
    for (const float c : sorted) finite_sites += inside(c) ? 1 : 0;
    for (int k = 0; k < points && finite_sites > 0; ++k) {
      const int r = points == 1 ? 0 : static_cast<int>(std::lround(static_cast<double>(k) * (finite_sites - 1) / (points - 1)));
      centre += (k == 0 ? "M" : "L") + whole(p.x(r)) + " " + whole(p.y(static_cast<double>(sorted[static_cast<std::size_t>(r)])));
    }
    for (std::size_t k = 0; k < drawn; ++k) {
      const Outlier& o = x.outliers[k];
      const double cx = p.x(rank_of(o.site - 1));
      for (int m = 0; m < o.value_count; ++m)
        if (inside(o.values[m])) dot(outer, cx, p.y(static_cast<double>(o.values[m])));
    }
  }

  // 4. The picture: the key, the frame and its two limits, then the marks.
  out += std::string("<figure class=\"sites\"><svg viewBox=\"0 0 910 290\">") + (every ? "<use href=\"#pk\"/>" : "");
  if (every)
    out += "<path class=\"gr\" d=\"M" + px(p.left) + " " + px(p.top) + "H" + px(p.right) + "M" + px(p.left) + " " +
           px(p.bottom) + "H" + px(p.right) + "\"/>";
  out += "<g text-anchor=\"end\"><text x=\"" + px(p.left - 4) + "\" y=\"" +
         px(p.top + 4) + "\">" + significant(p.hi, 3) + "</text><text x=\"" + px(p.left - 4) + "\" y=\"" +
         px(p.bottom + 4) + "\">" + significant(p.lo, 3) + "</text>" +
         (p.log ? "<text x=\"" + px(p.left - 4) + "\" y=\"" + px((p.top + p.bottom) / 2 + 4) + "\">log</text>" : "") +
         "</g>";
  if (every) {
    auto paths = [&](const std::string& d, const char* cls, const char* width) {
      if (!d.empty()) out += "<path class=\"" + std::string(cls) + "\" stroke-width=\"" + width + "\" d=\"" + d + "\"/>";
    };
    paths(centre, "ce", "1.5");
    paths(centre_limited, "dk", "3");
    paths(centre_out, "dk", "6");
    paths(centre_out, "ov2", "3");
    paths(s1, "dot p1", "5");
    paths(s2, "dot p2", "5");
    paths(ringed1, "dot dk", "8");
    paths(ringed1, "dot p1", "4");
    paths(ringed2, "dot dk", "8");
    paths(ringed2, "dot p2", "4");
    paths(outer, "dot dk", "12");
    paths(outer, "dot ov2", "7");
  } else {
    if (!centre.empty()) out += "<path class=\"ce\" d=\"" + centre + "\"/>";
    if (!outer.empty()) out += "<path class=\"sq\" d=\"" + outer + "\"/>";
  }
  if (!every) out += "<use href=\"#lk\"/>";
  out += "</svg>";
  if (every)
    out += "<figcaption>Every site\u2019s values, the sites ordered by their robust centre (" + integer_text(p.n) +
           " sites): sample 1 left, sample 2 right. Ringed: limited by the robust analysis; large: outliers "
           "(listed below).</figcaption>";
  out += "</figure>";
}

// 8. The outliers, largest first: at most listed_outliers rows, the rest
//    counted (every one is in summary.json).
constexpr std::size_t listed_outliers = 5;
// Rows of the list of a table too large for the picture of every site.
constexpr std::size_t listed_large = 3;

void outliers_list(std::string& out, const VariableResult& v, const TableSummary& s) {
  const int digits = s.digits;
  const RobustDetail& x = v.detail;
  if (!x.computed) return;
  out += "<p class=\"oc\">Outliers (beyond 3 scales): analytical <b>" + integer_text(x.outlier_count[0]) +
         "</b>, sampling <b>" + integer_text(x.outlier_count[1]) + "</b>, geochemical <b>" +
         integer_text(x.outlier_count[2]) + "</b></p>";
  if (x.outliers.empty()) return;
  out += "<table class=\"ol\"><thead><tr><th>Outlier<th>Site<th>Sample<th>Values<th>Size</thead><tbody>";
  const std::size_t shown = std::min(x.sites.empty() ? listed_large : listed_outliers, x.outliers.size());
  for (std::size_t k = 0; k < shown; ++k) {
    const Outlier& o = x.outliers[k];
    out += "<tr><td>" + std::string(robust_level_names[o.level]) + "<td>";
    append_html(out, site_text(s, o.site));
    out += "<td>";
    if (o.level == 0) out += integer_text(o.sample);
    out += "<td>";
    for (int m = 0; m < o.value_count; ++m) out += (m > 0 ? ", " : "") + significant(o.values[m], digits);
    out += "<td>" + significant(o.size, 3);
  }
  if (shown < x.outliers.size())
    out += "<tr><td colspan=\"5\">and " + integer_text(x.outliers.size() - shown) + " more in summary.json";
  out += "</tbody></table>";
}

// 9. Why the robust U' differs from the classical, where it does by more
//    than differ_factor.
void why_differ(std::string& out, const VariableResult& v) {
  if (!v.detail.computed || !analyses_differ(v)) return;
  const std::size_t n = v.detail.outliers.size();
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
  const Fitness f = fitness(v, limit);
  if (f == Fitness::yes) out += short_text ? "<b class=\"fit\">yes</b>" : "<b class=\"fit\">fit for purpose</b>";
  if (f == Fitness::no) out += short_text ? "<b class=\"fit nf\">no</b>" : "<b class=\"fit nf\">not fit for purpose</b>";
}

std::string joined_notes(const std::vector<std::string>& list) {
  std::string all;
  for (const std::string& n : list) {
    if (!all.empty()) all += "; ";
    all += n;
  }
  return all;
}

}  // namespace

std::string report_html(const TableSummary& s) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  std::string out;
  out.reserve(16384 + s.results.size() * 5000);
  const std::string path = html_text(s.table_path);
  const std::string k = shortest(s.k);
  const std::string p = shortest(s.p);

  // 7. The head: what the page is, the run, the reading guide.
  bool other_designs = false;
  for (const VariableResult& v : s.results) other_designs = other_designs || !v.design.whole;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>Measurement uncertainty \u2013 " + path + "</title>\n<style>";
  out += style;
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
    if (s.sites.size() > shown) out += " \u2026 <small>(" + std::to_string(s.sites.size()) + ")</small>";
    out += "</dd></div>";
  }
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
  out += chart_parts;

  // 8. The overview: a row a variable, linked to its section.
  out += "<section id=\"overview\">\n<h2>Overview</h2>\n<table class=\"ov\"><thead><tr>"
         "<th>Variable</th><th>Sites</th><th>Robust mean</th><th>Robust U\u2032, %</th>"
         "<th>Classical U\u2032, %</th><th>Robust variance shares<br><span class=\"key\">"
         "<span><i class=\"g\"></i>geochemical</span><span><i class=\"s\"></i>sampling</span>"
         "<span><i class=\"a\"></i>analytical</span></span></th><th>Fit for purpose<br><small>measurement share \u2264 " +
         shortest(s.fit_share) + "\u00a0%</small></th><th>Notes</th></tr></thead>\n<tbody>\n";
  std::vector<std::vector<std::string>> all_notes;
  all_notes.reserve(s.results.size());
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    const VariableResult& v = s.results[i];
    all_notes.push_back(notes(v));
    out += "<tr><td><a href=\"#v" + std::to_string(i + 1) + "\">";
    name_html(out, variable_name(s, i));
    out += "</a></td><td>" + std::to_string(v.sites) + "</td><td>" + significant(v.robust.am, s.digits) +
           "</td><td>" + significant(v.robust.urel[2], s.digits) + "</td><td>" +
           significant(v.classical.urel[2], s.digits) + "</td><td>";
    share_bar(out, v.robust.share);
    out += "</td><td>";
    fit_badge(out, v, s.fit_share, true);
    out += "</td><td>";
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
    const bool wide = v.intervals.computed || v.bootstrap.replicates > 0;
    out += wide ? "<div class=\"body wide\">" : "<div class=\"body\">";
    figures_table(out, v, s);
    out += "<div class=\"side\">";
    shares_chart(out, v);
    uncertainty_chart(out, v, s.digits);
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
