/*
 * Lays out the results of the classical analysis of variance as a block of text lines and sends
 * each line to two outputs, all and own. classical_block sets the order; value_line and
 * uncertainty_line only build a line and leave the writing to their caller, while the two title
 * functions write their own. The analysis must have filled the Anova beforehand, since shares,
 * variances and uncertainties are worked out here from its stored deviations.
 */
#include "classical/block.h"

#include <cmath>

#include "platform/fmath.h"

namespace velmaro {

void block_title(TextOut& all, TextOut& own, std::string_view title) {
  Line line;
  add_text(line, underscores);
  put_both(all, own, line);
  // add_text appends, so without this reset the title would follow the underscores on one line.
  line = {};
  add_text(line, title);
  put_both(all, own, line);
}

void column_titles_line(TextOut& all, TextOut& own) {
  Line line;
  add_text(line, " ");
  add_text(line, column_titles);
  put_both(all, own, line);
}

Line value_line(std::string_view label, int w, int d, const float* values, int n) {
  Line line;
  add_text(line, label);
  for (int k = 0; k < n; ++k) {
    add_text(line, sep);
    add_f(line, w, d, values[k]);
  }
  return line;
}

// Takes exactly three values: sampling, analytical, measurement. The second separator before the
// first value leaves the geochemical column empty, so they stand under the same columns as in
// value_line.
Line uncertainty_line(std::string_view label, float cl, std::string_view level_text,
                      const float* values) {
  Line line;
  add_text(line, label);
  add_f(line, 5, 2, cl);
  add_text(line, level_text);
  add_text(line, sep);
  for (int k = 0; k < 3; ++k) {
    add_text(line, sep);
    add_f(line, 15, 6, values[k]);
  }
  return line;
}

void classical_block(const Anova& r, float cf, float cl, TextOut& all, TextOut& own) {
  // 1-3. The rule, the title and the column titles.
  block_title(all, own, "CLASSICAL ANALYSIS OF VARIANCE (ANOVA)");
  column_titles_line(all, own);

  // 4-7. Sums of squares, standard deviations, variances, shares.
  const float squares[] = {r.ssl, r.ssb, r.sse};
  put_both(all, own, value_line("Sum of Squares", 15, 6, squares, 3));
  const float deviations[] = {r.sl, r.sb, r.se, r.smo};
  put_both(all, own, value_line("Standard deviation (+/-)", 15, 6, deviations, 4));
  const float variances[] = {r.sl * r.sl, r.sb * r.sb, r.se * r.se, r.sm};
  put_both(all, own, value_line("Variance", 15, 7, variances, 4));
  // The last share already contains the two before it: squares of 6, 3 and 1 give 60, 30, 10 and
  // 40.
  const float shares[] = {(r.sl * r.sl / r.sr) * 100.0f, (r.sb * r.sb / r.sr) * 100.0f,
                          (r.se * r.se / r.sr) * 100.0f, r.smp};
  put_both(all, own, value_line("% of total variance", 15, 6, shares, 4));

  // 8. Expanded relative uncertainties, in percent of the mean.
  const float relative[] = {((cf * std::sqrt(r.sb * r.sb)) * 100.0f) / r.ybar,
                            ((cf * std::sqrt(r.se * r.se)) * 100.0f) / r.ybar,
                            ((cf * std::sqrt(r.sb * r.sb + r.se * r.se)) * 100.0f) / r.ybar};
  put_both(all, own,
           uncertainty_line("Expanded relative uncertainty at the ", cl, "% confidence level", relative));
  // 9. Expanded uncertainty factors from the logarithms.
  const float factors[] = {pow_f(en, cf * r.sbln), pow_f(en, cf * r.seln), pow_f(en, cf * r.smoln)};
  // With cf 2, a log deviation of 0.1 gives e^0.2, about 1.22; zero gives 1.
  put_both(all, own,
           uncertainty_line("Expanded uncertainty factor at the ", cl, "%  confidence level", factors));

  // 10-11. Mean and total standard deviation.
  put_both(all, own, value_line("Mean", 15, 6, &r.ybar, 1));
  const float total = std::sqrt(r.sr);
  put_both(all, own, value_line("Total standard deviation (+/-)", 15, 6, &total, 1));
}

}  // namespace velmaro
