// Room intervals/: the confidence intervals of the standard deviations, the
// coverage factor and the bootstrap.
//
// Confidence intervals of the classical standard deviations, and the
// coverage factor from the degrees of freedom of the measurement variance.
#pragma once

#include "record/result.h"

namespace velmaro {

// The intervals at the two-sided level P (percent) of the balanced design
// of n_sites sites, 2 samples a site and 2 analyses a sample: msb has
// n1 = n_sites degrees of freedom, mse n2 = 2 n_sites. Everything is worked
// in double precision from the record's single-precision msb, mse, ybar and
// measurement deviation sd[3]; k is the user's coverage factor.
//
//   analytical SD    exact chi-square interval of mse
//   measurement SD   modified large-sample interval of (msb + mse) / 2
//   sampling SD      Ting et al.'s interval of (msb - mse) / 2
//
// A variance limit below zero is reported as zero; an SD limit is the root
// of the variance limit. The relative interval of the measurement is the SD
// interval times 100 k / ybar, its limits in ascending order. k_t is the
// t quantile at (1 + P/100) / 2 with the Welch-Satterthwaite degrees of
// freedom of the measurement variance.
//
// Never throws. A figure that is undefined for the inputs stays not a
// number: n_sites below 1, P outside (0, 100), a mean square that is not a
// finite value >= 0 (for the figures that use it), ybar zero or not finite
// (the relative figures), msb = mse = 0 (no degrees of freedom: k_t). Zero
// mean squares are fine otherwise: mse = 0 gives the analytical interval
// [0, 0]. One site is fine too: msb has 1 degree of freedom, mse 2, and the
// intervals are as wide as that makes them. `computed` is set whatever the
// inputs.
//
// The floating-point flags are left as they were found, so that the note at
// a stop names only the flags of the analyses themselves.
//
// The quantiles come from Boost.Math, which calls the C library's exp, log
// and pow: the Linux builds (64-bit and 32-bit) give the same bits, the
// Windows builds may differ from them in the last bit or two of a figure
// (far below any digit a report prints, unless a printed figure falls on a
// rounding tie).
//
//   msb = 13, mse = 4, n = 30, P = 95: analytical SD [1.6974, 2.4349],
//     measurement SD [2.4668, 3.7018], sampling SD [1.3994, 3.1024],
//     nu = 48.983, k_t = 2.0096
//   msb = 2, mse = 0, n = 5, P = 95: analytical SD [0, 0], nu = 5
//   n = 0, or P = 100: every figure not a number
ClassicalIntervals classical_intervals(const ClassicalResult& c, int n_sites, double k, double P);

}  // namespace velmaro
