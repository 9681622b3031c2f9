// The pieces of the robust analysis that rivada and rivada_lanes share, so
// that both start every level, stop it and finish the analysis by the same
// operations: the start of each level, the factors of its passes, the stop
// tests, and the components from the three scales.
#pragma once

#include <cmath>

#include "platform/bits.h"
#include "record/analysis.h"
#include "record/design.h"
#include "robust/rivada.h"

namespace velmaro {

// The constant factors of one level's passes: the bound on a residual is
// bound * scale, the new scale the root of the sum of squares / divisor,
// and a centre moves by the sum of its residuals / count.
struct LevelFactors {
  float bound;
  float divisor;
  float count;
};

// 1. Analytical level. The start scale: the plain median of the absolute
// residuals of the analyses about the sample means in r.batch, or the root
// of mse when it is not above zero.
float analytical_start(const Design& d, const Anova& r, RobustWork& w);
LevelFactors analytical_factors(const Design& d);

// 2. Sampling level. Puts the start centres (the median of each site's
// sample centres) in r.labs; the start scale is 1.483 times the median of
// the absolute residuals, or the root of msb / nreps.
float sampling_start(const Design& d, Anova& r, RobustWork& w);
LevelFactors sampling_factors(const Design& d);

// 3. Geochemical level. Puts the start centre (the median of the site
// centres) in r.am; the start scale is 1.483 times the median of the
// absolute residuals, or the root of msl / (nbatch * nreps).
float geochemical_start(const Design& d, Anova& r, RobustWork& w);
LevelFactors geochemical_factors(const Design& d);

// 4. The robust mean squares and components from the final scales of the
// three levels.
void robust_components(const Design& d, Anova& r, const float (&as)[3]);

// A relative change of the geochemical scale below the tolerance counts as
// no change: then as1 takes the new scale, and the result says whether the
// two differed at all (the level ends by the tolerance, not exactly).
inline bool within_tolerance(float as, float& as1) {
  bool tolerated = false;
  if (std::fabs(as - as1) / as < 1.0e-7f) {
    tolerated = bits_of(as) != bits_of(as1);
    as1 = as;
  }
  return tolerated;
}

// The stop tests of a level after pass n, before its state is kept: the
// scale as repeats as1 (exactly, or within the tolerance: `tolerated`), is
// not a number, or the passes reach their bound. Records how it ended.
inline bool level_stops(int n, float as, float as1, bool tolerated, RobustLevel& level) {
  level.passes = n;
  if (as == as1) {
    level.end = tolerated ? LevelEnd::tolerance : LevelEnd::exact;
    return true;
  }
  if (std::isnan(as)) {
    level.end = LevelEnd::not_a_number;
    return true;
  }
  if (n == max_passes) {
    level.end = LevelEnd::bound;
    return true;
  }
  return false;
}

// The last test, after the state is kept: state n equals the state `length`
// passes before it (0: none of the sixteen before it).
inline bool level_cycles(int length, RobustLevel& level) {
  if (length == 0) return false;
  level.end = LevelEnd::cycle;
  level.cycle_length = length;
  return true;
}

// A level whose start scale is not a number makes no pass.
inline void no_pass(RobustLevel& level) { level = {0, LevelEnd::not_a_number, 0}; }

}  // namespace velmaro
