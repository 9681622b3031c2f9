// The end of a run at a free-format read that failed: the free-format reader
// returns what stopped it, and the readers of the run's own files and of the
// console end the run here with the I/O error that names file, line and item.
#pragma once

#include "platform/files.h"
#include "text/free_read.h"

namespace velmaro {

// Reads n values as read_free does, ending the run with the I/O error when
// the read fails.
void read_free_or_fail(TextIn& in, float* values, int n);

// Ends the run with the I/O error for a read of `in` that stopped as r says:
//   bad_number  -> the bad number's error, with the item and its text
//   bad_repeat  -> the bad repeat's error, with the item and its text
//   end_of_file -> the end of the file, or the failed read when `in` failed
[[noreturn]] void fail_read(const TextIn& in, const ReadResult& r);

}  // namespace velmaro
