// Ends of the run: the I/O layer's errors and the program's own stops.
//
// An I/O error writes one message to standard error, in plain words, with the
// file name, the line number and the offending text where they apply, keeps
// what the open files hold at that moment and ends the run with status 1.
#pragma once

#include <string_view>

namespace velmaro {

// Kinds of I/O error, each with its wording.
enum class IoError {
  open_failed,       // a file that cannot be opened or created
  write_failed,      // a file that cannot be written
  read_failed,       // a file that cannot be read
  already_open,      // the same file is open in the program already
  is_input_table,    // the input table, which is never written
  nul_in_name,       // a name that holds a NUL byte
  end_of_file,       // a read that meets the end of a file
  bad_number,        // a value that is not a number
  bad_repeat,        // a repeat count that is zero or malformed
  no_such_file,      // an input file that does not exist
  is_folder,         // an input file that is a folder
  name_too_long,     // a typed file name longer than its 40 characters
  empty_value,       // a data line that leaves one of its values empty
};

// Ends the run with an I/O error. `file` names the file; `line` is the line
// number in it (0: none); `item` the position of the value within its read
// (0: none); `text` the offending text (may be empty).
[[noreturn]] void fail(IoError kind, std::string_view file, long line = 0, int item = 0,
                       std::string_view text = {});

// Ends the run with status 1 after an allocation failed: one message on
// standard error ("Error: out of memory: ..."), then as end_run.
[[noreturn]] void fail_out_of_memory();

// Ends the run with `status` after the open files have been flushed.
[[noreturn]] void end_run(int status);

// In-process runs (tests, fuzzing) turn the end of a run into an exception of
// this type, so that the caller gets control back.
struct RunEnded {
  int status;
};
void set_end_by_exception(bool on);
bool ends_by_exception();

}  // namespace velmaro
