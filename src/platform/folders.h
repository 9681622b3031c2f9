// The command line's results folders: each run writes into a new folder of
// its own beside the results folder, and that folder takes the results
// folder's place, whole, only when the run has ended well. An earlier
// results folder of the program's is replaced whole; nothing else is.
//
// Paths are UTF-8; on Windows they go to the system through the wide API.
// While a run has switched the files in memory on (platform/memory_files),
// every call here goes to them instead, as the I/O layer's calls do.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace velmaro {

// The file that marks a folder as made by the command line: a folder that
// holds it (or summary.json, which earlier versions wrote into every results
// folder) and otherwise only files named as the program names its result
// files is the program's, and the next run into it replaces it whole.
constexpr std::string_view results_marker = ".velmaro-results";

// What stands where a results folder is to go.
enum class FolderState {
  missing,     // nothing: the folder is made
  empty,       // an empty folder
  ours,        // an earlier results folder of the program's
  link,        // a symbolic link (never followed there)
  not_folder,  // a file or something else that is no folder
  foreign,     // a folder that holds something the program did not write
};

struct FolderLook {
  FolderState state = FolderState::missing;
  std::string entry;  // with foreign: the first name (in name order) that is not the program's;
                      // empty: every name is, but the folder is not marked
  int error = 0;      // with foreign: the reason the folder could not be read (errno), if so
};

// Looks at `path` without following a link there. An entry that is the
// input table `table` (the same file) makes the folder foreign, so that
// replacing the folder never removes the table.
//   nothing -> missing   {.velmaro-results, resultsX.txt, CuX.TXT} -> ours
//   {summary.json, notes.txt} -> foreign, "notes.txt"   {CuX.TXT} -> foreign, ""
FolderLook look_at_folder(std::string_view path, const FileId& table);

// Ends the run when the results cannot go to `path`: a link, no folder, or
// a folder that is foreign; the message names it (and the first stranger).
void check_folder_for_results(std::string_view path, const FileId& table);

// Whether a name is one that the program gives a file in a results folder:
// the work files, resultsX.txt, <name>X.TXT, <name>P.DAT, the summary files
// and the marker.
//   "CuX.TXT" -> true   "ANOV.TXT" -> true   "notes.txt" -> false   "X.TXT" -> false
bool is_result_name(std::string_view name);

// The folder that a folder named by the user (with -o) reaches when it is a
// symbolic link (every link on the way followed); the path itself else.
std::string reached_folder(std::string_view path);

// Makes the folders above `path` that are missing. Ends the run with the
// reason when one cannot be made.
void make_folders_above(std::string_view path);

// Makes a new, empty folder beside `final` for one run's results, named
// after it and this process (".lead-results.partial-4711" beside
// "lead-results"), and returns its path. Ends the run with the reason when
// it cannot be made.
std::string make_partial_folder(std::string_view final);

// Puts the finished folder `partial` in the place of `final`: where final
// is missing or empty it is simply renamed; where it is an earlier results
// folder of the program's, the two are exchanged (where the system cannot do
// that at once: the old one renamed aside, the new one renamed in) and the
// old one removed. Ends the run, with `partial` left, when final is none of
// these by then (another process put something there) or a rename fails.
// `at_once` false takes the way of the systems that cannot exchange (for
// tests of that way where the system can).
void place_folder(std::string_view partial, std::string_view final, const FileId& table,
                  bool at_once = true);

// Removes a folder and all it holds; a symbolic link in it is removed, never
// followed. Nothing ends the run: what cannot be removed stays.
void remove_folder(std::string_view path);

}  // namespace velmaro
