// The second phase of a table whose variables are not all two samples of two
// analyses at every site: each variable analysed in the design its values
// make, straight from the table read (no work files: the dialogue's two
// phases read only the balanced 2 x 2 design).
#pragma once

#include <functional>
#include <vector>

#include "driver/variable_loop.h"
#include "record/general.h"
#include "staging/workfiles.h"
#include "tables/read_table.h"

namespace velmaro {

// One variable's values as its analysis took them.
struct DesignInput {
  const VariableDesign* design = nullptr;
  // Balanced and extended: the design arrays of the sites used, as the
  // program's own single-precision analyses take them.
  const Design* arrays = nullptr;
  // Unbalanced and duplicates: the sites used, their logarithms (null when
  // a value is zero or below), and the classical figures of both.
  const GeneralTable* values = nullptr;
  const GeneralTable* logs = nullptr;
  GeneralFigures classical;
  double analytical_sd = __builtin_nan("");
};

// Called with every variable's input and record once both analyses have
// filled it, before its report blocks are written.
using DesignHook = std::function<void(const DesignInput&, VariableResult&)>;

// The values of variable v at the sites its design uses, into the design
// arrays (balanced, extended): the samples that hold values in order, their
// analyses in order. Logarithms by log_f as the dialogue's reader takes them.
void design_arrays(const TableRead& t, std::size_t v, Design& d);

// The same into a general table, and its logarithms (false, logs left
// empty, when a value is zero or below).
bool general_table(const TableRead& t, std::size_t v, GeneralTable& values, GeneralTable& logs);

// The design loop's work space, reused variable by variable. Large: the run
// holds it, in static storage.
struct DesignWork {
  Design arrays, log_arrays;  // a balanced or extended design, and its logarithms
  Anova anova_of, log_anova;
  RobustWork work;
  GeneralTable values, logs;  // a general design, and its logarithms
};

// For every variable, in header order: its two files (the stems' <stem>X.TXT
// and <stem>P.DAT), the header lines, both analyses in its design into the
// record, the hook, the report blocks; "resultsX.txt" gets a line of
// asterisks after each variable. analytical_sd[v]: --analytical-sd for
// variable v (NaN: none).
void design_loop(Phase2& p, DesignWork& w, const TableRead& t, const std::vector<FileStem>& stems,
                 float cf, float cl, const std::vector<double>& analytical_sd, const DesignHook& hook);

}  // namespace velmaro
