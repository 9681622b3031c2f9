// The pieces that the intervals of the balanced and of the general designs
// share: the quantiles, and the intervals of the analytical, measurement and
// sampling variances from two independent mean squares.
#pragma once

#include "record/result.h"

namespace velmaro {

// Two independent mean squares: ms1 with n1 degrees of freedom (between
// samples), ms2 with n2 (between analyses), and the coefficients of the
// variances c1 E(ms1) + c2_sum E(ms2) (measurement) and
// c1 E(ms1) - c2_difference E(ms2) (sampling).
struct MeanSquarePair {
  double ms1, n1, ms2, n2;
  double c1, c2_sum, c2_difference;
};

// Fills the SD intervals of the analytical (ms2 alone), measurement and
// sampling variance, the Welch-Satterthwaite degrees of freedom of the
// measurement variance and k_t at the level alpha = 1 - P/100. Figures
// whose mean squares are not finite values >= 0, or whose degrees of
// freedom are not above zero, stay not numbers.
void pair_intervals(const MeanSquarePair& p, double alpha, ClassicalIntervals& out);

// The exact interval of a variance whose estimate ms is ms / n times a
// chi-square variable with n degrees of freedom, as an SD interval.
Interval chi_square_sd_interval(double ms, double n, double alpha);

// k_t = t((1 + P/100) / 2, nu); not a number unless nu is finite and above 0.
double coverage_factor(double nu, double alpha);

// The relative figures, percent of the mean: the measurement SD interval
// times 100 k / mean (limits in ascending order), and U' with k_t from the
// measurement SD sd_measurement.
void relative_intervals(double mean, double k, double sd_measurement, ClassicalIntervals& out);

}  // namespace velmaro
