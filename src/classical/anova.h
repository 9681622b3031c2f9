// The classical nested analysis of variance of one variable, and the
// results that both analyses share.
#pragma once

#include "staging/design.h"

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

// pos(x): x when above zero, otherwise +0 (NaN included).
inline float pos(float x) { return x > 0.0f ? x : 0.0f; }

// Every step in single precision, each operation rounded at once, sums in
// loop order (site outermost, analysis innermost).
void anova(const Design& d, Anova& r);

}  // namespace velmaro
