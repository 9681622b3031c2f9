// The classical nested analysis of variance of one variable.
#pragma once

#include "record/analysis.h"
#include "record/design.h"
#include "record/result.h"

namespace velmaro {

// Every step in single precision, each operation rounded at once, sums in
// loop order (site outermost, analysis innermost).
void anova(const Design& d, Anova& r);

// The figures of the classical analysis that the outputs show, from its
// results, the coverage factor cf and the design's values.
void classical_figures(const Anova& r, const Design& d, float cf, ClassicalResult& c);

}  // namespace velmaro
