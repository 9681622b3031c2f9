// The variable loop: the second phase of a run.
#pragma once

#include "classical/anova.h"
#include "platform/files.h"
#include "report/free_read.h"
#include "robust/rivada.h"
#include "staging/design.h"

namespace velmaro {

constexpr std::string_view results_name = "resultsX.txt";

// Name characters of a variable in the reports.
constexpr int field_length = 18;

// One variable as read from the work files: its name, and where the reading
// stopped if it did. Reading a variable has no other effect, so the next
// variable can be read while this one is analysed and reported; a stop is
// reported when the run reaches the step that met it.
struct Loaded {
  enum class Stop { none, name, values };
  char field[field_length];
  Stop stop = Stop::none;
  const TextIn* file = nullptr;  // the work file where it stopped
  ReadResult result;             // how the value read stopped
};

// The files and arrays of the second phase. Two design arrays: one variable
// is analysed from one while the next is read into the other.
struct Phase2 {
  TextIn control, anov, anovln;
  TextOut results, own, chart;
  Design design[2];
  Loaded loaded[2];
  Anova anova;
  RobustWork work;
};

// For every variable, in header order: reads its name and its two output
// file names, opens them, writes the header lines, loads its values from the
// work files, runs both analyses with their report blocks and closes its
// files; "resultsX.txt" gets a line of asterisks after each variable.
void variable_loop(Phase2& p, int nsample, int ncol, float cf, float cl);

}  // namespace velmaro
