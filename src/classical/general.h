// The classical analysis of the general designs: two samples a site, each
// analysed once or twice (the three-value design, its mixes with four-value
// sites, duplicate samples alone). Double precision.
#pragma once

#include "record/general.h"

namespace velmaro {

// The ANOVA-type estimators of the nested random model (Searle, S. R., 1971,
// "Linear Models", Wiley, ch. 10 and 11: the analysis-of-variance method on
// unbalanced data), a sites, N values, n_i values at site i, r_ij analyses
// of sample j, m_ij the sample means, M_i the site means, m the grand mean:
//
//   SS_T = sum_i n_i (M_i - m)^2       df_T = a - 1
//   SS_S = sum_ij r_ij (m_ij - M_i)^2  df_S = a
//   SS_A = sum_ijk (y_ijk - m_ij)^2    df_A = N - 2a (samples analysed twice)
//
// and the coefficients of the expected mean squares
//
//   k1 = (N - sum_ij r_ij^2 / n_i) / df_S
//   k2 = (sum_ij r_ij^2 / n_i - sum_ij r_ij^2 / N) / df_T
//   k3 = (N - sum_i n_i^2 / N) / df_T
//
// so that va = MS_A, vs* = (MS_S - MS_A) / k1, vg* = (MS_T - MS_A - k2 vs*) / k3;
// vs and vg are these set to zero below zero (vg from the untruncated vs*),
// vm = vs + va, mean = m.
//
// Every site 2 x 2 gives k1 = 2, k2 = 2, k3 = 4 and the balanced analysis;
// every site S1A1, S1A2, S2A1 gives k1 = 4/3, k2 = 5/3, k3 = 3.
//
// Duplicate samples alone (no sample analysed twice): k1 = k2 = 1, k3 = 2,
// vm = MS_S, vg = max((MS_T - MS_S) / 2, 0), and the analytical and sampling
// variances are not numbers (parts_told_apart false) unless analytical_sd
// (the laboratory's repeatability SD, not a number when not given) gives
// va = analytical_sd^2 and vs = max(vm - va, 0). analytical_sd is not used
// where the table has duplicate analyses of its own.
//
// A figure whose degrees of freedom are zero (one site: MS_T, k2, k3, vg)
// is not a number; so is every figure of an empty table. Values that are not
// finite give figures that are not numbers or infinite, as the arithmetic
// makes them.
//
//   the nitrate example without its S2A2 values: MS_T 1465809.88,
//     MS_S 324767.96, MS_A 24961.12, s_anal 157.991, s_samp 474.189,
//     s_geo 596.124, mean 4388.417
GeneralFigures classical_general(const GeneralTable& t, double analytical_sd);

}  // namespace velmaro
