// Room classical/: the classical nested analyses of variance, of two samples
// of two analyses at every site and of the general designs.
//
// The classical nested analysis of variance of one variable.
#pragma once

#include "record/analysis.h"
#include "record/design.h"
#include "record/result.h"

namespace velmaro {

// Every step in single precision, each operation rounded at once, sums in
// loop order (site outermost, analysis innermost).
void anova(const Design& d, Anova& r);

// The square of x - y in single precision, as every sum of squares of the
// analysis takes it.
float square_of_difference(float x, float y);

// Steps 3 and 4 of anova, from the site means r.labs[1 .. nlabs]: their
// grand mean ybar, then the between-sites sum of squares ssl (the squares
// summed in site order, times nreps, times nbatch). The bootstrap's
// replicates take the same step on site means made from pieces.
void between_sites(Anova& r, int nlabs, float fnbatch, float fnreps);

// Step 7 of anova: the mean squares msl, msb and mse from their sums of
// squares, each divided by its degrees of freedom, counted in integers;
// with `logs` msbln and mseln too, after them. The bootstrap's replicates,
// which have no sums of the logarithms, take it without.
void mean_squares(Anova& r, int nlabs, int nbatch, int nreps, bool logs);

// The figures of the classical analysis that the outputs show, from its
// results, the coverage factor cf and the design's values.
void classical_figures(const Anova& r, const Design& d, float cf, ClassicalResult& c);

// Whether single precision loses the variable's variances, its squares lying
// below the smallest normal float 2^-126 (about 1.18e-38), where a float
// keeps fewer than its 24 bits, and below 2^-149 (about 1.4e-45) none:
// TooSmall::values when its largest finite |value| is above 0 and below
// 2^-63 (about 1.08e-19), else TooSmall::differences when the root mean
// square of the differences between a sample's two analyses is above 0 and
// below 2^-63 (worked in double precision, where these squares are exact).
// Values that are not finite are passed over.
//   values about 3e-22 (a table in units of 1e-22)     -> values
//   values about 1e-15 differing by about 1e-20       -> differences
//   values about 1e-15 differing by about 1e-17, or 0 -> no
TooSmall squares_underflow(const Design& d);

}  // namespace velmaro
