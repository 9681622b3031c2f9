// The classical figures of the record from the general classical figures.
#pragma once

#include "record/general.h"
#include "record/result.h"

namespace velmaro {

// In single precision rounded once from double, as the text reports and
// summaries take them: the sums and mean squares, the components' SDs and
// variances, their shares of the total (geochemical, sampling and
// analytical; where the parts are not told apart, geochemical and
// measurement), U' with the coverage factor cf, and the uncertainty factors
// exp(cf s) from the figures of the logarithms `logs` (null: not a number).
void classical_record(const GeneralFigures& f, const GeneralFigures* logs, float cf, ClassicalResult& out);

}  // namespace velmaro
