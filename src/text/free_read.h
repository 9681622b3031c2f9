// Free-format input of numbers.
//
// A read of n values starts at the next line of the source and goes on over
// further lines while it still needs values; when it has them, the rest of
// its last line is passed over. Blanks, tabs and line ends before a value are
// passed over; a comma or semicolon after a value is its separator; a comma
// or semicolon where a value is expected is a null value (the item keeps its
// content); a slash ends the read; r*v gives r copies of v and r* r nulls.
#pragma once

#include "platform/files.h"
#include "text/number.h"

namespace velmaro {

enum class ReadStatus {
  ok,
  end_of_file,  // the source ended before all values were read
  bad_number,   // an item that is not a number
  bad_repeat,   // a repeat count of zero or a malformed one
};

struct ReadResult {
  ReadStatus status = ReadStatus::ok;
  int item = 0;   // 1-based position within the read of the offending item
  long line = 0;  // line of the source where the read stopped
  // The offending text, at most text_capacity characters of it.
  static constexpr int text_capacity = 40;
  char text[text_capacity] = {};
  int text_len = 0;
  // 1-based position of the first item the read left without a value (a
  // null value, a null repeat, or an item after a slash); 0 when none.
  int null_item = 0;
};

// Reads n values into values[0..n). The read begins with the next line (the
// rest of a line already begun is passed over first); a read of no values
// still takes one line. Values of any length are read exactly, in bounded
// room. Never prints, opens or exits: a failure is returned with the item,
// the line and the offending text. Raises no floating-point flag but the
// overflow and underflow of to_number.
//   "1,,3,4" -> 1, kept, 3, 4     "1 2 / 3 4" -> 1, 2, kept, kept
//   "2*5"    -> 5, 5              "0*5" -> bad_repeat at item 1
ReadResult read_free(TextIn& in, float* values, int n);

}  // namespace velmaro
