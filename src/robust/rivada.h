// Room robust/: the median and the robust nested analyses (rivada, its lanes
// side by side, the general designs') with their outliers.
//
// The robust nested analysis of variance of one variable: iterated
// winsorising at the analytical, sampling and geochemical level in turn
// (Huber's proposal 2 with the constant 1.5).
#pragma once

#include "record/analysis.h"
#include "record/design.h"
#include "record/result.h"
#include "robust/median.h"

namespace velmaro {

// Winsorising constant and the divisor correction of the winsorised sum of
// squares (the expected square of a standard normal value limited to 1.5).
constexpr float winsor_c = 1.5f;
constexpr float beta = 0.7785f;
// Bound on the passes of one level.
constexpr int max_passes = 100000;
// States of a level kept to recognise a cycle: the current one and the
// sixteen before it.
constexpr int remembered_states = 16;

// Working storage of the analysis, written before it is read, so nothing
// carries over from one variable to the next.
struct RobustWork {
  // Sums per sample; winsorised sample residuals: site i's sample j (from
  // 1) at (i - 1) * nbatch + (j - 1), no spare slots (as Anova's means).
  float wbatch[mlabs * mbatch];
  float wlab[mlabs + 1];                        // sums per site; winsorised site residuals
  float ws[median_capacity + 1];                // lists handed to median
  MedianWork median;                            // median's own work lists
  // The states of the level in hand: its scale and all its centres.
  float state_scale[remembered_states + 1];
  float state_centres[remembered_states + 1][mlabs * mbatch];
  // How the analytical, sampling and geochemical level ended, and the
  // scale each ended with (the scale of its last pass).
  RobustLevel level[3];
  float scale[3];
};

// Takes the classical sample means (batch) as start centres and the
// classical mean squares as fall-back scales; leaves the robust centres in
// batch and labs, the robust grand mean in am, the robust mean squares in
// mse, msb, msl and the components in se, sb, sl, sm, smo.
//
// A level ends when its scale repeats exactly (the geochemical level also
// when it changes by less than 1.0e-7 relative), when its scale is not a
// number (tested before every pass), when it returns to one of the sixteen
// states before the current one (a cycle the exact test can never leave),
// or after max_passes passes.
void rivada(const Design& d, Anova& r, RobustWork& w);

// The figures of the robust analysis that the outputs show, from its
// results (rivada's) and the coverage factor cf.
void robust_figures(const Anova& r, const RobustWork& w, float cf, RobustResult& out);

}  // namespace velmaro
