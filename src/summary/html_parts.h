// What the parts of report.html share (summary/html.cpp writes the page):
// the style sheet, the figures and coordinates as text, the charts and the
// picture of the sites. Only summary/html*.cpp use them.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "text/shortest.h"
#include "summary/summary.h"

namespace velmaro {

// The page's style sheet (summary/html_style.cpp).
std::string_view page_style();

// 2. Numbers. A figure shows the run's significant digits (4 unless
//    --digits says otherwise), rounded from its single-precision value (not
//    a number and infinity as the text reports write them); summary.csv
//    holds every digit.
inline void figure(std::string& out, float x, int digits) { out += significant(x, digits); }

inline bool finite(double x) { return std::isfinite(x); }

// A coordinate in whole units.
inline std::string whole(double x) { return integer_text(std::lround(x)); }

// A coordinate of a chart, to a tenth of a pixel, without a trailing ".0".
std::string px(double x);
// A percentage for a chart label: one decimal.
std::string pct(double x);

// The charts (summary/html_charts.cpp): what every chart of a kind has in
// common, drawn once in the page and used by each; the stacked bar of the
// robust shares in the overview; the chart of the variance shares; the
// chart of U' of measurement.
std::string_view chart_parts();
void share_bar(std::string& out, const float* share);
void shares_chart(std::string& out, const VariableResult& v);
void uncertainty_chart(std::string& out, const VariableResult& v, int digits);

// The picture of the sites (summary/html_sites.cpp).
void sites_picture(std::string& out, const VariableResult& v);

}  // namespace velmaro
