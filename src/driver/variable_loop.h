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

// Variables go through the second phase in groups of four, the lanes of
// the robust analysis, in a pipeline over the run's workers. The thread
// that runs the loop reads each group from the work files (taking a block
// of lines whole when its bytes have the digest the first phase took of
// it) and writes each group's reports, in the order of the run; the
// workers make each group's classical and robust analyses, up to
// max_analysts groups at once (each with a work space of its own).
constexpr int group_size = lane_count;
constexpr int max_analysts = 4;
// A group stays in its slot from its reading to its writing: while one is
// read, the analysts' groups are analysed or wait for their writing.
constexpr int group_slots = max_analysts + 1;

struct VariableGroup {
  Design design[group_size];
  Loaded loaded[group_size];
  Anova anova[group_size];
  VariableResult result[group_size];
  int count = 0;      // variables of the table in the group
  int analysed = 0;   // the first ones, read without a stop: analysed
};

// One analyst's work space: the robust analysis's, the group's side by
// side and each variable's own, and for the robust analysis of the
// logarithms (command-line mode) its designs and classical analyses.
struct AnalysisWork {
  LaneWork lanes;
  RobustWork work[group_size];
  Design log_design[group_size];
  Anova log_anova[group_size];
};

// The files and arrays of the second phase.
struct Phase2 {
  TextIn control, anov, anovln;
  TextOut results, own, chart;
  Design before_first;  // the slots as they are before the first variable: zero
  VariableGroup group[group_slots];
  AnalysisWork analysis[max_analysts];
  Written written;    // what the work files were written from
  VariableHook hook;  // may be empty
  // Called as hook is, but earlier, on any of the pool's threads (one task
  // a variable, given once both analyses have filled the record, and taken
  // by the thread that writes the group where no other has by then); may
  // be empty. It works on the design and the record alone
  // (and on what stays as it is for the whole loop): what later outputs
  // need of a variable is made beside the analyses, and not only on the
  // thread that reads and writes.
  VariableHook analysed;
  // The robust analysis's outliers, read from its last pass into each
  // record's detail by the analyst (command-line mode).
  bool details = false;
  // The robust analysis of the logarithms too, for the robust uncertainty
  // factors (command-line mode), of the variables whose values are all
  // above zero, by the analyst.
  bool robust_logs = false;
  // The groups analysed at once at most (a test may ask for fewer).
  int most_analysts = max_analysts;
};

// The groups analysed at once with `workers` workers, `most` at most: one
// for every two workers, so that the analysts keep up with the thread that
// reads and writes, up to max_analysts. Each takes its group and its work
// space: about 1.2 kB a site, 2.25 MiB at 2000 sites, measured (2.76 MiB
// before the analyses' sample means were held compactly; more with the
// robust analysis of the logarithms); the dialogue takes about 24 kB a site
// with one analyst, 46.5 MiB at 2000 sites, 53.3 MiB with four.
int analysts_for(int workers, int most);

// For every variable, in header order: reads its name and its two output
// file names, opens them, writes the header lines, loads its values from the
// work files, runs both analyses into its result record, writes the report
// blocks and closes its files; "resultsX.txt" gets a line of asterisks after
// each variable. The bytes are the same for any number of workers in `pool`.
void variable_loop(Phase2& p, WorkerPool& pool, int nsample, int ncol, float cf, float cl);

}  // namespace velmaro
