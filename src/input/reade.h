// The value reader: the data lines into the measurement table.
#pragma once

#include "input/table.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/worker.h"

namespace velmaro {

// The value reader's room: the line each read ended in, by site and
// position (for the description of a failed site check), and the values of
// one line.
struct ReadRoom {
  long line_of[nd + 1][5];
  float line[md + 1];
};

// Reads every data line into a (site, column, position), takes the natural
// logarithm of every variable's value into aln, then checks that the four
// lines of every site carry the same site identifier (compared as floats; a
// NaN identifier fails). On success it reports the counts and waits for
// Enter; on a failed check it names the lowest failing site, waits for Enter
// and ends the run. The input must stand at the first data line.
// A failed site check is described in `refusal` when one is given.
//
// With the `marks` of the first pass, the table is read in parts at once:
// the lines from each mark on to the next are read ahead by a worker of
// `pool`, by a reader of their own, while this thread reads the lines before
// the first mark. Marks that begin no data line after the first, or no later
// line than the mark before, are passed over. The parts are taken only
// where they are certain to be what this reading would give (each of their
// reads one whole line, this reading arriving at the first mark and each
// part's at the next), else read again here: values, line numbers, messages
// and floating-point flags are those of the reading on one thread. The
// input is left where its own reading stopped; only its closing is left to
// do.
// `room` holds the reading's lines: large, so its holder keeps it in static
// storage.
void reade(MeasurementTable& a, MeasurementTable& aln, ReadRoom& room, int nsample, int ncol, TextIn& input,
           Console& console, WorkerPool& pool, Refusal* refusal = nullptr, const LineMarks& marks = {});

}  // namespace velmaro
