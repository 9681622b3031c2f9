// Room driver/: main and the order of a run, in the dialogue and on the
// command line.
//
// The run driver: the dialogue and the order of the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/reade.h"
#include "input/table.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/worker.h"
#include "driver/design_loop.h"
#include "driver/variable_loop.h"
#include "staging/workfiles.h"

namespace velmaro {

constexpr int afile_length = 40;

// The names of a table's variables as the staging takes them: the names
// one after another, each ended by a comma at `ikoma[j]` (1-based).
struct NameLine {
  std::string text;
  std::vector<int> ikoma;
};

// Everything a run hands from one step to the next. Large: it lives in
// static storage.
struct Run {
  // Where the run's files go (the command line's results folder) and which
  // file is the input table, never written; in use while the run lasts.
  RunFiles files;
  // The run's workers: the dialogue takes one a processor the run may use,
  // the command line as many as --threads says (or the same); with one,
  // every task runs in place.
  WorkerPool pool;
  Console console;
  // Where the dialogue's console reads its lines: standard input, or bytes
  // in memory (tests, fuzzing).
  ConsoleSource console_source;
  // Tables of at least this many bytes are read in parts at once.
  std::uint64_t split_size = default_split_size;
  char afile[afile_length];  // the input file name as typed, padded with blanks
  float cf = 2.0f;           // coverage factor
  float cl = 95.0f;          // confidence level, in percent; only printed
  TextIn input;
  TextOut anov, anovln;
  TextOut control;  // FILETP.CTL, the variables' file names
  TextOut summary_out;  // the command line's summary files, one after another
  Header header;
  MeasurementTable a2, a2ln;
  ReadRoom read_room;      // the value reader's lines
  ValueLines value_lines;  // the work files' value lines, formatted before their writing
  WrittenDigests written_digests;  // the digests of the work files' blocks as written
  // The stems of the variables' own files, one a variable in header order;
  // with keep_stems_apart (the command line) no two variables share files.
  std::vector<FileStem> stems;
  bool keep_stems_apart = false;
  Phase2 phase2;
  // The command line's tables of other designs (driver/design_loop.h): the
  // hook, and --analytical-sd of each variable (NaN: none).
  DesignHook design_hook;
  std::vector<double> analytical_sd;
  DesignWork design_work;
  // The command line's table: its bytes while its reader reads them, and
  // what the reader made of them (kept for the messages at its end).
  std::string table_bytes;
  TableRead table_read;
  NameLine names;  // its variables' names as the staging takes them
};

// The dialogue: asks the three questions, checks and stages the input
// table, then analyses every variable. Returns the status the process ends
// with, the files flushed and closed: 0 after a complete run, 3 after a
// failed check, 1 after an I/O error or when the memory ran out; the
// error's message it has written on standard error.
int run(Run& r);

// Steps 7 to 15 on the input table open in r.input, with the answers in
// r.cf and r.cl: checks and stages the table, then analyses every variable.
// Returns how the table ended: its status, as run gives it, and its message
// (platform/fail.h: an error's, not written yet; a refusal's reason in the
// words of the console's table of texts); after an end other than 0 the
// files are closed.
RunEnd analyse_table(Run& r);

}  // namespace velmaro
