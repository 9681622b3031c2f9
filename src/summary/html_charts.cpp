// The charts of report.html: the stacked bar of the shares in the
// overview, a variable's chart of the variance shares and its chart of U'
// of measurement, and the parts they share, drawn once in the page.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "text/shortest.h"
#include "summary/html_parts.h"
#include "summary/text.h"

namespace velmaro {

namespace {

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

// What every chart of a kind has in common, drawn once and used by each:
// the titles, the share charts' key and column names, the U' charts' row
// names.
constexpr std::string_view drawn_once =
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

}  // namespace

std::string px(double x) {
  char text[64];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, std::round(x * 10.0) / 10.0, std::chars_format::fixed, 1);
  std::string t(text, r.ptr);
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  if (t == "-0") t = "0";
  return t;
}

std::string pct(double x) {
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 1);
  return std::string(text, r.ptr) + "\u2009%";
}

std::string_view chart_parts() { return drawn_once; }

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

namespace {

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

}  // namespace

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

}  // namespace velmaro
