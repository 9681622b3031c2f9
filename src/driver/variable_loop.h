// The variable loop: the second phase of a run.
#pragma once

#include <functional>
#include <string_view>

#include "classical/anova.h"
#include "platform/files.h"
#include "platform/worker.h"
#include "record/design.h"
#include "record/result.h"
#include "robust/lanes.h"
#include "robust/rivada.h"
#include "staging/load.h"

namespace velmaro {

constexpr std::string_view results_name = "resultsX.txt";

// Called with every variable's design and record once both analyses have
// filled it, before its report blocks are written; may add figures that
// only later outputs show.
using VariableHook = std::function<void(const Design&, VariableResult&)>;

// Variables go through the second phase in groups: while the second core
// makes the robust analyses of a group and formats the logarithms' lines
// written for the group two on, the main thread writes the reports of the
// group before, then reads the group after into its slot (comparing its
// lines with those written) and makes its classical analyses.
constexpr int group_size = lane_count;
constexpr int group_slots = 2;

struct VariableGroup {
  Design design[group_size];
  Loaded loaded[group_size];
  Anova anova[group_size];
  VariableResult result[group_size];
  WrittenLines logs[group_size];  // the logarithms' lines as written, formatted before
  int count = 0;      // variables of the table in the group
  int analysed = 0;   // the first ones, read without a stop: analysed
};

// The files and arrays of the second phase.
struct Phase2 {
  TextIn control, anov, anovln;
  TextOut results, own, chart;
  Design before_first;  // the slots as they are before the first variable: zero
  VariableGroup group[group_slots];
  // The robust analysis's work space: the group's side by side, and each
  // variable's own.
  LaneWork lanes;
  RobustWork work[group_size];
  Written written;    // what the work files were written from
  VariableHook hook;  // may be empty
  // The robust analysis's outliers, read from its last pass into each
  // record's detail by the second core (command-line mode).
  bool details = false;
  // The robust analysis of the logarithms too, for the robust uncertainty
  // factors (command-line mode), of the variables whose values are all
  // above zero: its designs and results, filled by the second core.
  bool robust_logs = false;
  Design log_design[group_size];
  Anova log_anova[group_size];
};

// For every variable, in header order: reads its name and its two output
// file names, opens them, writes the header lines, loads its values from the
// work files, runs both analyses into its result record, writes the report
// blocks and closes its files; "resultsX.txt" gets a line of asterisks after
// each variable.
void variable_loop(Phase2& p, WorkerPool& pool, int nsample, int ncol, float cf, float cl);

}  // namespace velmaro
