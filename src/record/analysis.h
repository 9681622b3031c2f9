// The working results of the analyses of one variable.
#pragma once

#include "record/capacities.h"
#include "record/result.h"

namespace velmaro {

// Results under the names both analyses use. The robust analysis starts
// from the classical sample means and mean squares, then puts its own
// values under the same names.
struct Anova {
  float batch[mlabs + 1][mbatch + 1];    // sample means (robust: sample centres)
  float batchln[mlabs + 1][mbatch + 1];  // sample means of the logarithms
  float labs[mlabs + 1];                 // site means (robust: site centres)
  float labsln[mlabs + 1];
  float ybar;           // classical grand mean
  float am;             // robust grand mean
  float ssl, ssb, sse;  // sums of squares: sites, samples, analyses
  float msl, msb, mse;  // mean squares of the same levels
  float sl, sb, se;     // standard deviations: geochemical, sampling, analytical
  float sm, smo;        // measurement variance and standard deviation
  float sr;             // total variance
  float smp;            // measurement share of the total variance, in percent
  float ssbln, sseln, msbln, mseln, sbln, seln, smln, smoln;  // the same for the logarithms
};

// The standard deviations and the variances of the three components and of
// the measurement, as both analyses' figures give them.
inline void components(const Anova& r, float (&sd)[4], float (&var)[4]) {
  sd[geochemical] = r.sl;
  sd[sampling] = r.sb;
  sd[analytical] = r.se;
  sd[measurement] = r.smo;
  var[geochemical] = r.sl * r.sl;
  var[sampling] = r.sb * r.sb;
  var[analytical] = r.se * r.se;
  var[measurement] = r.sm;
}

}  // namespace velmaro
