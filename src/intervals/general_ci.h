// Confidence intervals of the classical standard deviations of the general
// designs (two samples a site, each analysed once or twice; duplicate
// samples alone), and the coverage factor from the degrees of freedom of
// the measurement variance.
#pragma once

#include "record/general.h"
#include "record/result.h"

namespace velmaro {

// The intervals at the two-sided level P (percent) from the classical
// general figures f (their mean squares, degrees of freedom and k1; see
// classical/general.h), in double precision; k is the user's coverage
// factor. E(MS_S) = va + k1 vs and E(MS_A) = va, so
//
//   analytical SD    exact chi-square interval of MS_A, df_A degrees of freedom
//   measurement SD   modified large-sample interval (Graybill and Wang 1980)
//                    of MS_S / k1 + (1 - 1/k1) MS_A
//   sampling SD      Ting et al.'s (1990) interval of (MS_S - MS_A) / k1
//
// with n1 = df_S, n2 = df_A, and k_t from the Welch-Satterthwaite degrees of
// freedom of the same measurement variance. With every site 2 x 2 (k1 = 2)
// these are the balanced intervals. Where the sites differ in their numbers
// of values (f.mixed_sites) MS_S is no longer a scaled chi-square variable
// and the sampling and measurement intervals are approximate: `approximate`
// says so.
//
// Duplicate samples alone (df_A = 0): the measurement variance is MS_S with
// df_S degrees of freedom, its interval the exact chi-square one and nu =
// df_S; the analytical and sampling intervals stay not numbers.
//
// The relative interval and U' with k_t are as in the balanced intervals,
// from f.mean and sqrt(f.vm). A figure undefined for the inputs stays not a
// number (P outside (0, 100), no degrees of freedom, a mean square not a
// finite value >= 0). Never throws; the floating-point flags are left as
// they were found. `computed` is set whatever the inputs.
//
//   every site 2 x 2: the same figures as classical_intervals(...) of the
//     same mean squares and n_sites = df_S
//   MS_S = 13, MS_A = 4, df_S = 30, df_A = 30, k1 = 4/3 (the three-value
//     design): c1 = 3/4, c2 = 1/4 (measurement), 3/4 (sampling)
ClassicalIntervals general_intervals(const GeneralFigures& f, double k, double P);

}  // namespace velmaro
