#include "report/blocks.h"

#include "report/result_lines.h"
#include "text/lines.h"

namespace velmaro {

namespace {

// Follows the short name on the chart data file's first line.
constexpr std::string_view e1 = "_RIVADA%\",\"Variance\"";

void chart_share(TextOut& chart, float share, std::string_view title) {
  Line line;
  add_f(line, 9, 6, share);
  add_text(line, title);
  put_line(chart, line);
}

// The short name of the chart data file: a double quote and the variable's
// name without blanks and double quotes.
std::string_view short_name(const VariableResult& v, char (&ff)[field_length + 1]) {
  int ncf = 0;
  ff[ncf++] = '"';
  for (const char ch : v.field)
    if (ch != ' ' && ch != '"') ff[ncf++] = ch;
  return {ff, static_cast<std::size_t>(ncf)};
}

}  // namespace

void header_lines(TextOut& out, const VariableResult& v) {
  put_text(out, "Element ");
  put(out, v.field, field_length);
  end_line(out);
  put_text(out, "Number of duplicated sample sites\"");
  put_i(out, 4, v.sites);
  end_line(out);
  put_text(out, "Coverage factor\"");
  put_f(out, 4, 2, v.cf);
  end_line(out);
}

void classical_block(const VariableResult& v, TextOut& all, TextOut& own) {
  const ClassicalResult& c = v.classical;
  // 1-3. The rule, the title and the column titles.
  block_title(all, own, "CLASSICAL ANALYSIS OF VARIANCE (ANOVA)");
  column_titles_line(all, own);

  // 4-7. Sums of squares, standard deviations, variances, shares.
  const float squares[] = {c.ssl, c.ssb, c.sse};
  put_both(all, own, value_line("Sum of Squares", 15, 6, squares, 3));
  put_both(all, own, value_line("Standard deviation (+/-)", 15, 6, c.sd, 4));
  put_both(all, own, value_line("Variance", 15, 7, c.var, 4));
  put_both(all, own, value_line("% of total variance", 15, 6, c.share, 4));

  // 8-9. Expanded relative uncertainties and uncertainty factors.
  put_both(all, own,
           uncertainty_line("Expanded relative uncertainty at the ", v.cl, "% confidence level", c.urel));
  put_both(all, own,
           uncertainty_line("Expanded uncertainty factor at the ", v.cl, "%  confidence level", c.ufactor));

  // 10-11. Mean and total standard deviation.
  put_both(all, own, value_line("Mean", 15, 6, &c.ybar, 1));
  put_both(all, own, value_line("Total standard deviation (+/-)", 15, 6, &c.sd_total, 1));
}

void robust_title(TextOut& all, TextOut& own) {
  block_title(all, own, "ROBUST ANALYSIS OF VARIANCE (RIVADA)");
}

void robust_block(const VariableResult& v, TextOut& all, TextOut& own, TextOut& chart) {
  const RobustResult& r = v.robust;
  const float cl = v.cl;
  // 3-7. Column titles, deviations, variances, shares, relative uncertainties.
  column_titles_line(all, own);
  put_both(all, own, value_line("Standard deviation (+/-)", 15, 6, r.sd, 4));
  put_both(all, own, value_line("Variance", 15, 7, r.var, 4));
  put_both(all, own, value_line("% of total variance", 15, 6, r.share, 4));
  put_both(all, own,
           uncertainty_line("Expanded relative uncertainty at the ", cl, "% confidence level", r.urel));

  // The chart data file: the title line and the three shares.
  char ff[field_length + 1];
  Line line;
  add_text(line, short_name(v, ff));
  add_text(line, e1);
  put_line(chart, line);
  chart_share(chart, r.share[geochemical], ",\"Geochemical\"");
  chart_share(chart, r.share[sampling], ",\"Sampling\"");
  chart_share(chart, r.share[analytical], ",\"Analytical\"");

  // 8-14. Mean, total deviation and the uncertainty statements.
  put_both(all, own, value_line("Mean", 15, 6, &r.am, 1));
  put_both(all, own, value_line("Total standard deviation (+/-)", 15, 6, &r.sd_total, 1));
  put_both(all, own, value_line("Uncertainty, u, for one sample", 15, 6, &r.u, 1));
  put_both(all, own, level_line("Expanded uncertainty, eu, for one sample at the ", cl, r.eu));
  put_both(all, own,
           level_line("Expanded relative uncertainty, eu%, for one sample at the ", cl, r.eu_rel));
  put_both(all, own,
           value_line("Uncertainty, U, for four measurements at each duplicated sample site", 15, 6,
                      &r.u_site, 1));
  put_both(all, own, level_line("Overall expanded relative uncertainty, eU%, at the ", cl, r.eu_site_rel));
  // 15. An empty line, in the combined file only.
  end_line(all);
}

}  // namespace velmaro
