// Ends of the run: the I/O layer's errors and the program's own stops.
//
// An I/O error makes one message, in plain words, with the file name, the
// line number and the offending text where they apply, keeps what the open
// files hold at that moment and ends the run with status 1 and that message;
// the driver that started the run writes it on standard error.
#pragma once

#include <string>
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
  make_folder_failed,  // a folder that cannot be made
  place_folder_failed, // a finished results folder that cannot be put in place
  folder_is_link,    // a results folder that is a symbolic link
  folder_not_ours,   // a results folder that holds what this program did not write
  folder_unmarked,   // a folder of result files without the program's marker
  folder_unreadable, // a results folder whose entries cannot be read
  folder_is_file,    // a results folder's name that names something else
  folder_raced,      // a results folder that another run filled meanwhile
};

// Ends the run with an I/O error and its message. `file` names the file; `line` is the line
// number in it (0: none); `item` the position of the value within its read
// (0: none); `text` the offending text (may be empty).
[[noreturn]] void fail(IoError kind, std::string_view file, long line = 0, int item = 0,
                       std::string_view text = {});

// The same, with the reason the system gave after the wording: `err` is an
// errno value, 0 for none.
//   (write_failed, "out/CuX.TXT", ENOSPC)
//     -> Error: cannot write file "out/CuX.TXT": no space left on the device
// (every message ends with CR LF).
[[noreturn]] void fail_because(IoError kind, std::string_view file, int err);

// The reason for an errno value in words, as fail_because gives it; the
// system's own words for one that is not in the table.
//   ENOSPC -> "no space left on the device"   EROFS -> "read-only file system"
std::string reason_text(int err);
// Ends the run with status 1 after an allocation failed, with the message
// "Error: out of memory: ...", as end_run.
[[noreturn]] void fail_out_of_memory();

// Ends the run with status 1 after the program found a fault of its own, such
// as a fixed list that is full, with a message that names what was found and
// asks for a report, as end_run. `name` (may be empty) is the file or the
// thing concerned.
//   ("more than 16 files are open at once", "out/CuX.TXT")
//     -> Error: internal error: more than 16 files are open at once: "out/CuX.TXT"
//        (a fault of the program: please report it)
[[noreturn]] void fail_internal(std::string_view what, std::string_view name = {});

// How a run ended: its status, 0 complete, 1 an I/O error (or no memory, or
// a fault of the program), 3 a refusal of the table; and its message. After
// an error the message is what standard error is to show, with its line end,
// and nothing has shown it yet; after a refusal it is the reason as the
// console's table of texts words it (the driver fills it in from the checks'
// record); after a complete run it is empty.
struct RunEnd {
  int status = 0;
  std::string message;
};

// The exception that carries a run's end back to the driver that started it.
struct RunEnded : RunEnd {};

// Ends the run with `status` and `message`: the workers joined, the open
// files flushed and closed, then RunEnded is thrown, and the driver that
// started the run turns it into the process's status and standard error (the
// dialogue) or the table's (the command line). Nothing else decides how the
// process ends, and nothing else writes the message.
[[noreturn]] void end_run(int status, std::string message = {});

// A build without C++ exceptions (WebAssembly) cannot give control back: there
// end_run calls the hook with the run's end (on top of the stack of the run,
// which is left as it is), and the process then ends with the status the
// hook returns; with no hook set, the message is written on standard error
// and the process ends with the run's status. Elsewhere the hook is never
// called.
using RunEndHook = int (*)(const RunEnd& end, void* context);
void set_run_end_hook(RunEndHook hook, void* context);

}  // namespace velmaro
