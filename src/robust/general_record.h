// The robust figures of the record from the general robust figures.
#pragma once

#include "record/general.h"
#include "record/result.h"

namespace velmaro {

// As classical_record (classical/general_record.h), with the uncertainty of
// one sample u = sqrt(vm), of a site's mean u / sqrt(2) as in the balanced
// block, and each level's passes. The robust mean squares are the expected
// mean squares of the robust components with the classical k-coefficients
// k (k1, k2, k3): va, va + k1 vs, va + k2 vs + k3 vg.
void robust_record(const GeneralFigures& f, const double (&k)[3], float cf, RobustResult& r);

}  // namespace velmaro
