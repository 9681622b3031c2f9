// Room driver/: main and the order of a run, in the dialogue and on the
// command line.
//
// The run driver: the dialogue and the order of the whole run.
#pragma once

#include <vector>

#include "input/table.h"
#include "platform/console.h"
#include "platform/files.h"
#include "driver/design_loop.h"
#include "driver/variable_loop.h"
#include "staging/workfiles.h"

namespace velmaro {

constexpr int afile_length = 40;

// Everything a run hands from one step to the next. Large: it lives in
// static storage.
struct Run {
  Console console;
  char afile[afile_length];  // the input file name as typed, padded with blanks
  float cf = 2.0f;           // coverage factor
  float cl = 95.0f;          // confidence level, in percent; only printed
  TextIn input;
  TextOut anov, anovln;
  Header header;
  MeasurementTable a2, a2ln;
  // The stems of the variables' own files, one a variable in header order;
  // with keep_stems_apart (the command line) no two variables share files.
  std::vector<FileStem> stems;
  bool keep_stems_apart = false;
  Phase2 phase2;
  // The command line's tables of other designs (driver/design_loop.h): the
  // hook, and --analytical-sd of each variable (NaN: none).
  DesignHook design_hook;
  std::vector<double> analytical_sd;
};

// Asks the three questions, checks and stages the input table, then
// analyses every variable. Ends the run itself after a failed check (status
// 3) or an I/O error (status 1); returns after a complete run.
void run(Run& r);

// Steps 7 to 15 on the input table open in r.input, with the answers in
// r.cf and r.cl: checks and stages the table, then analyses every variable.
// Ends the run the same ways.
void analyse_table(Run& r);

}  // namespace velmaro
