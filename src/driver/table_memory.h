// The command line's table in memory: the main run's work space and its
// big tables given back once every variable is analysed, so that the table's
// bootstrap and the summary files run in the memory the main run used.
#pragma once

#include <vector>

#include "driver/run.h"
#include "intervals/table_bootstrap.h"
#include "record/design.h"

namespace velmaro {

// Whether the design holds the values and logarithms of column `column` of
// the big tables, bit for bit (the work files read back as written).
bool design_of_column(const Design& d, const MeasurementTable& a, const MeasurementTable& aln, int column);

// The main run's work space, given back to the system once every variable
// is analysed: the next table fills again what it reads of it.
void release_work_space(Phase2& p);

// The bootstrap of the variables `later` (by index, in header order) of a
// table of nsample sites in the big tables, once the main run is done:
// their values kept apart, the big tables given back, then each variable's
// design (its logarithms as the table's reader takes them) given to boot.
// Its workers then share the memory the main run used.
void bootstrap_after_run(Run& r, TableBootstrap& boot, const std::vector<int>& later, int nsample);

}  // namespace velmaro
