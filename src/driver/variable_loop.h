// The variable loop: the second phase of a run.
#pragma once

#include <functional>
#include <string_view>

#include "classical/anova.h"
#include "platform/files.h"
#include "record/design.h"
#include "record/result.h"
#include "robust/rivada.h"
#include "staging/load.h"

namespace velmaro {

constexpr std::string_view results_name = "resultsX.txt";

// Called with every variable's design and record once both analyses have
// filled it, before its report blocks are written; may add figures that
// only later outputs show.
using VariableHook = std::function<void(const Design&, VariableResult&)>;

// The files and arrays of the second phase. Two design arrays: one variable
// is analysed from one while the next is read into the other.
struct Phase2 {
  TextIn control, anov, anovln;
  TextOut results, own, chart;
  Design design[2];
  Loaded loaded[2];
  Anova anova;
  RobustWork work;
  VariableResult result;
  VariableHook hook;  // may be empty
};

// For every variable, in header order: reads its name and its two output
// file names, opens them, writes the header lines, loads its values from the
// work files, runs both analyses into its result record, writes the report
// blocks and closes its files; "resultsX.txt" gets a line of asterisks after
// each variable.
void variable_loop(Phase2& p, int nsample, int ncol, float cf, float cl);

}  // namespace velmaro
