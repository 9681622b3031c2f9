// The value reader: the data lines into the measurement table.
#pragma once

#include "input/table.h"
#include "platform/console.h"
#include "platform/files.h"

namespace velmaro {

// Reads every data line into a (site, column, position), takes the natural
// logarithm of every variable's value into aln, then checks that the four
// lines of every site carry the same site identifier (compared as floats; a
// NaN identifier fails). On success it reports the counts and waits for
// Enter; on a failed check it names the lowest failing site, waits for Enter
// and ends the run. The input must stand at the first data line.
// A failed site check is described in `refusal` when one is given.
void reade(Table& a, Table& aln, int nsample, int ncol, TextIn& input, Console& console,
           Refusal* refusal = nullptr);

}  // namespace velmaro
