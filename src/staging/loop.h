// The variable loop: the second phase of a run.
#pragma once

#include "classical/anova.h"
#include "platform/files.h"
#include "robust/rivada.h"
#include "staging/design.h"

namespace velmaro {

constexpr std::string_view results_name = "resultsX.txt";

// The files and arrays of the second phase.
struct Phase2 {
  TextIn control, anov, anovln;
  TextOut results, own, chart;
  Design design;
  Anova anova;
  RobustWork work;
};

// For every variable, in header order: reads its name and its two output
// file names, opens them, writes the header lines, loads its values from the
// work files, runs both analyses with their report blocks and closes its
// files; "resultsX.txt" gets a line of asterisks after each variable.
void variable_loop(Phase2& p, int nsample, int ncol, float cf, float cl);

}  // namespace velmaro
