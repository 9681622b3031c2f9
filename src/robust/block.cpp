#include "robust/block.h"

#include <cmath>

#include "classical/block.h"
#include "report/lines.h"

namespace velmaro {

namespace {

// Follows the short name on the chart data file's first line.
constexpr std::string_view e1 = "_RIVADA%\",\"Variance\"";
constexpr float root2 = 1.4142135f;

void chart_share(TextOut& chart, float share, std::string_view title) {
  Line line;
  add_f(line, 9, 6, share);
  add_text(line, title);
  put_line(chart, line);
}

// A label with the confidence level, then one value.
Line level_line(std::string_view label, float cl, float value) {
  Line line;
  add_text(line, label);
  add_f(line, 5, 2, cl);
  add_text(line, "% confidence level");
  add_text(line, sep);
  add_f(line, 15, 6, value);
  return line;
}

}  // namespace

void robust_title(TextOut& all, TextOut& own) {
  block_title(all, own, "ROBUST ANALYSIS OF VARIANCE (RIVADA)");
}

void robust_block(Anova& r, float cf, float cl, std::string_view short_name, TextOut& all,
                  TextOut& own, TextOut& chart) {
  // The total variance, the shares and the uncertainty of one sample.
  r.sr = (r.sl * r.sl + r.sb * r.sb) + r.se * r.se;
  const float share_l = ((r.sl * r.sl) / r.sr) * 100.0f;
  const float share_b = ((r.sb * r.sb) / r.sr) * 100.0f;
  const float share_e = ((r.se * r.se) / r.sr) * 100.0f;
  r.smp = share_b + share_e;
  const float u = std::sqrt(r.se * r.se + r.sb * r.sb);

  // 3-7. Column titles, deviations, variances, shares, relative uncertainties.
  column_titles_line(all, own);
  const float deviations[] = {r.sl, r.sb, r.se, r.smo};
  put_both(all, own, value_line("Standard deviation (+/-)", 15, 6, deviations, 4));
  const float variances[] = {r.sl * r.sl, r.sb * r.sb, r.se * r.se, r.sm};
  put_both(all, own, value_line("Variance", 15, 7, variances, 4));
  const float shares[] = {share_l, share_b, share_e, r.smp};
  put_both(all, own, value_line("% of total variance", 15, 6, shares, 4));
  const float relative[] = {((cf * std::sqrt(r.sb * r.sb)) * 100.0f) / r.am,
                            ((cf * std::sqrt(r.se * r.se)) * 100.0f) / r.am,
                            ((cf * u) * 100.0f) / r.am};
  put_both(all, own,
           uncertainty_line("Expanded relative uncertainty at the ", cl, "% confidence level", relative));

  // The chart data file: the title line and the three shares.
  Line line;
  add_text(line, short_name);
  add_text(line, e1);
  put_line(chart, line);
  chart_share(chart, share_l, ",\"Geochemical\"");
  chart_share(chart, share_b, ",\"Sampling\"");
  chart_share(chart, share_e, ",\"Analytical\"");

  // 8-14. Mean, total deviation and the uncertainty statements.
  r.sr = std::sqrt(r.sr);
  put_both(all, own, value_line("Mean", 15, 6, &r.am, 1));
  put_both(all, own, value_line("Total standard deviation (+/-)", 15, 6, &r.sr, 1));
  put_both(all, own, value_line("Uncertainty, u, for one sample", 15, 6, &u, 1));
  const float eu = cf * u;
  put_both(all, own, level_line("Expanded uncertainty, eu, for one sample at the ", cl, eu));
  const float eu_rel = (u * (100.0f * cf)) / r.am;
  put_both(all, own,
           level_line("Expanded relative uncertainty, eu%, for one sample at the ", cl, eu_rel));
  const float u4 = u / root2;
  put_both(all, own,
           value_line("Uncertainty, U, for four measurements at each duplicated sample site", 15, 6, &u4, 1));
  const float eu4_rel = ((u / root2) * (100.0f * cf)) / r.am;
  put_both(all, own, level_line("Overall expanded relative uncertainty, eU%, at the ", cl, eu4_rel));
  // 15. An empty line, in the combined file only.
  end_line(all);
}

}  // namespace velmaro
