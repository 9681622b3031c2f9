// The outliers of the robust analysis, read from its own last pass: every
// residual about the final centres, standardised by its level's last scale.
//
// A residual r of a group of m (the analyses of a sample, the samples of a
// site, the sites about the robust mean) has the size
//   |r| / (sqrt((m - 1)/m) x scale),
// so that a residual at the winsorising limit has size 1.5 and, on normal
// data, the sizes are near standard normal. Beyond 1.5 the last pass
// limited it (about one residual in eight on clean normal data: no
// outliers); beyond 3 it is an outlier (about 0.27 %).
#pragma once

#include "record/analysis.h"
#include "record/design.h"
#include "record/result.h"

namespace velmaro {

constexpr double limit_size = 1.5;
constexpr double outlier_size = 3.0;
// Tables of up to this many sites show every site in the picture.
constexpr int picture_sites = 200;

// The size of a residual of a group of m at a level whose last scale is
// `scale`, in double precision; not a number when the scale is not above
// zero or not finite (nothing is measured against it).
double residual_size(double residual, int m, double scale);
// Its divisor: sqrt((m - 1)/m) x scale, or not a number.
double size_divisor(int m, double scale);

// Fills out.residuals, limited, outlier_count, outliers (largest first;
// equal sizes in the order of the table), site_centres and, for tables of up
// to picture_sites sites, sites, from the design's values, the final
// centres that the robust analysis left in r (batch, labs, am) and its last
// scales in robust.scale. The analytical and the sampling level give one
// outlier a group (a sample, a site), sized by its largest residual. The
// uncertainty factors stay as they are. Leaves the floating-point flags as
// they were.
void robust_detail(const Design& d, const Anova& r, const RobustResult& robust, RobustDetail& out);

// The robust expanded uncertainty factors F_U = exp(k s) of the sampling,
// analytical and measurement standard deviations s of the robust analysis
// of the natural logarithms (in double precision from the single-precision
// s): the expanded uncertainty factor of Ramsey and Ellison, Accred. Qual.
// Assur. 20 (2015) 153-155, with the robust estimates. no_ufactors() sets
// them to not a number, not computed.
void robust_ufactors(const RobustResult& of_logs, float cf, RobustDetail& out);
void no_ufactors(RobustDetail& out);

}  // namespace velmaro
