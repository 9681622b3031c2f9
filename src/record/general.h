// One variable's values in a design of two samples a site, each sample
// analysed once or twice (the three-value design, its mixes with four-value
// sites, duplicate samples alone), and the figures the general estimators
// make of them. Double precision throughout.
#pragma once

#include <vector>

namespace velmaro {

// The values of one site: r[j] analyses of sample j (1 or 2), in y[j][0]
// and, when r[j] is 2, y[j][1]. A site in this list has both samples.
struct GeneralSite {
  int site = 0;              // the site's place in the table, from 1
  int r[2] = {2, 2};         // analyses of sample 1 and sample 2
  double y[2][2] = {};       // y[sample][analysis]
};

using GeneralTable = std::vector<GeneralSite>;

// The figures of one general analysis (classical or robust). Variances are
// not a number where the design cannot tell them (duplicate samples alone
// give the measurement variance only, unless the laboratory's analytical
// SD is given).
struct GeneralFigures {
  double mean = __builtin_nan("");
  double va = __builtin_nan("");       // analytical variance
  double vs = __builtin_nan("");       // sampling variance, max(vs*, 0)
  double vg = __builtin_nan("");       // geochemical (between-site) variance, max(vg*, 0)
  double vm = __builtin_nan("");       // measurement variance vs + va
  double vs_star = __builtin_nan("");  // before truncation at zero
  double vg_star = __builtin_nan("");
  bool parts_told_apart = true;        // false: duplicate samples alone, no analytical SD given
  // Sites with different numbers of values (four-value sites beside
  // three-value ones, say): the differences between samples then differ in
  // variance, and the intervals of the sampling and the measurement SD are
  // approximate.
  bool mixed_sites = false;
  // The classical mean squares, degrees of freedom and k-coefficients
  // (not a number in a robust figure set).
  double ms_t = __builtin_nan(""), ms_s = __builtin_nan(""), ms_a = __builtin_nan("");
  double df_t = 0, df_s = 0, df_a = 0;
  double k1 = __builtin_nan(""), k2 = __builtin_nan(""), k3 = __builtin_nan("");
  // The robust scales' iterations (passes at the analytical, sampling and
  // geochemical level; 0 in a classical figure set).
  int passes[3] = {0, 0, 0};
};

}  // namespace velmaro
