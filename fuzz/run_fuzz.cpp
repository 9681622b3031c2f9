// Fuzz target: a whole run, in a scratch folder of its own.
//
// The input is cut at lines "@@" into pieces: first the console lines (the
// input file name, the two numbers, Enter); then the input table, written to
// the file "t.csv"; then at most four further entries of the folder, where a
// first line "dir NAME" makes a folder, "link NAME" a symbolic link NAME to
// t.csv, and any other first line names a file that holds the rest.
// A slash in the typed file name becomes "_", so that every name stays in
// the scratch folder. The run ends normally (and leaves "resultsX.txt") or
// by an exception with status 1 (an I/O error) or 3 (a refused table).
// A first console line "--command-line" runs the command line instead,
// `-q --no-report -o . t.csv`, which reads the table with its own reader:
// it then ends with 0 exactly when that reader reads the table, and a table
// it refuses leaves no file written.
// Afterwards:
//   - the input table (the file the typed name opened, through any link)
//     holds the same bytes as before;
//   - every other file made before the run is unchanged unless one of its
//     names is a name that a run writes (the work files, "resultsX.txt", or a
//     name ending in X.TXT or P.DAT);
//   - the folder holds nothing else but the files a run writes: a missing
//     input file is not created.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/run.h"
#include "tables/read_table.h"
#include "harness.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"

using namespace velmaro;
using namespace velmaro::fuzz;

namespace {

Run run_data;  // large: static
std::string scratch_base;
std::string home;  // the folder the fuzzer started in: its findings go there
constexpr std::size_t max_entries = 4;
constexpr std::string_view piece_mark = "\n@@\n";

struct Entry {
  enum Kind { file, folder, link } kind = file;
  std::string name;
  std::string bytes;  // a file's content
  ino_t ino = 0;      // a file's identity before the run
};

bool usable_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name != "t.csv" &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A name that a run opens for writing.
bool written_name(std::string_view name) {
  return name == "ANOV.TXT" || name == "ANOVLN.TXT" || name == "FILETP.CTL" ||
         name == "resultsX.txt" || ends_with(name, "X.TXT") || ends_with(name, "P.DAT");
}

bool read_whole(const char* name, std::string& bytes) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  bytes.clear();
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
  std::fclose(f);
  return true;
}

// Returns false when the file system refuses the name (too long, say).
bool write_whole(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "cannot write a scratch file");
  std::fclose(f);
  return true;
}

ino_t inode_of(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

std::vector<std::string> folder_names() {
  std::vector<std::string> names;
  DIR* d = ::opendir(".");
  check(d != nullptr, "cannot list the scratch folder");
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

// The typed file name as the run opens it: the first line, its first 40
// characters, without trailing blanks.
std::string typed_name(std::string_view console) {
  std::string_view line = console.substr(0, console.find('\n'));  // the console ends in LF
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string name(line.substr(0, afile_length));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_end_by_exception(true);
  quiet_standard_output();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmaro-run-fuzz-XXXXXX";
  check(::mkdtemp(pattern.data()) != nullptr, "cannot make the scratch folder");
  scratch_base = pattern;
  char here[4096];
  check(::getcwd(here, sizeof here) != nullptr, "cannot tell the current folder");
  home = here;
  std::atexit([] { ::nftw(scratch_base.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 1. The pieces.
  const std::string_view all(size == 0 ? "" : reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const std::size_t mark = all.find(piece_mark, at);
    pieces.push_back(all.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
    if (mark == std::string_view::npos || pieces.size() == 2 + max_entries) break;
    at = mark + piece_mark.size();
  }
  std::string console(pieces[0]);
  const std::size_t first_end = console.find('\n');
  for (std::size_t k = 0; k < console.size() && k < first_end; ++k)
    if (console[k] == '/') console[k] = '_';
  console += '\n';  // pieces end before their line end; the last one gets it back
  const std::string table(pieces.size() > 1 ? pieces[1] : std::string_view());

  std::vector<Entry> entries;
  for (std::size_t k = 2; k < pieces.size(); ++k) {
    const std::string_view piece = pieces[k];
    const std::size_t nl = piece.find('\n');
    std::string_view head = piece.substr(0, nl);
    Entry e;
    if (head.substr(0, 4) == "dir ") {
      e.kind = Entry::folder;
      head.remove_prefix(4);
    } else if (head.substr(0, 5) == "link ") {
      e.kind = Entry::link;
      head.remove_prefix(5);
    } else if (nl != std::string_view::npos) {
      e.bytes = std::string(piece.substr(nl + 1));
    }
    e.name = std::string(head);
    bool taken = !usable_name(e.name);
    for (const Entry& other : entries) taken = taken || other.name == e.name;
    if (!taken) entries.push_back(e);
  }

  // 2. A fresh scratch folder with the table and the entries.
  //    An entry whose name the file system refuses is left out.
  const std::string work = scratch_base + "/w";
  ::nftw(work.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);  // left by a crash
  check(::mkdir(work.c_str(), 0700) == 0 && ::chdir(work.c_str()) == 0, "cannot enter a scratch folder");
  check(write_whole("t.csv", table), "cannot write the table");
  const ino_t table_ino = inode_of("t.csv");
  std::vector<Entry> made;
  for (Entry& e : entries) {
    bool ok;
    if (e.kind == Entry::folder) {
      ok = ::mkdir(e.name.c_str(), 0700) == 0;
    } else if (e.kind == Entry::link) {
      ok = ::symlink("t.csv", e.name.c_str()) == 0;
    } else {
      ok = write_whole(e.name, e.bytes);
      e.ino = inode_of(e.name);
    }
    if (ok) made.push_back(e);
  }
  entries.swap(made);
  const std::string name = typed_name(console);
  const bool name_is_safe = name.find('\0') == std::string::npos;
  const ino_t input_ino = name_is_safe ? inode_of(name) : 0;

  // 3. The run.
  const bool command_line = console.rfind("--command-line\n", 0) == 0;
  int status = 0;
  bool complete = true;
  if (command_line) {
    // Its messages go to standard error: nowhere, for this run.
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    check(saved >= 0 && null >= 0 && ::dup2(null, 2) >= 0, "cannot quiet standard error");
    ::close(null);
    status = run_command_line(run_data, {"VELMARO4B_EN-64", "-q", "--no-report", "-o", ".", "t.csv"});
    check(::dup2(saved, 2) >= 0, "cannot restore standard error");
    ::close(saved);
    set_end_by_exception(true);  // the command line leaves it off
    complete = status == 0;
    static TableRead model;
    read_table(table, {}, model);
    check((model.fault == TableFault::none) == (status != 3), "the command line's status is not its reader's");
  } else {
    set_console_source(console.data(), console.size());
    try {
      run(run_data);
    } catch (const RunEnded& e) {
      status = e.status;
      complete = false;
    }
    close_all();  // a complete run leaves the input table marked
    set_console_source(nullptr, 0);
  }
  check(status == 0 || status == 1 || status == 3, "exit status");
  if (command_line && status == 3)
    for (const std::string& n : folder_names())
      check(!written_name(n) || n == "t.csv" || std::any_of(entries.begin(), entries.end(),
                                                             [&](const Entry& e) { return e.name == n; }),
            "a refused table left a file written");

  // 4. What the folder holds now.
  std::string now;
  auto may_change = [&](ino_t ino, const std::string& own_name) {
    if (ino == input_ino && input_ino != 0) return false;
    if (written_name(own_name)) return true;
    for (const Entry& e : entries)
      if (e.kind == Entry::link && ino == table_ino && written_name(e.name)) return true;
    return false;
  };
  if (complete) check(read_whole("resultsX.txt", now), "a complete run left no resultsX.txt");
  check(read_whole("t.csv", now), "the table is gone");
  if (!may_change(table_ino, "t.csv")) check(now == table, "the table was changed");
  for (const Entry& e : entries)
    if (e.kind == Entry::file && !may_change(e.ino, e.name)) {
      check(read_whole(e.name.c_str(), now), "a file is gone");
      check(now == e.bytes, "a file that the run does not write was changed");
    }
  for (const std::string& n : folder_names()) {
    bool known = n == "t.csv" || written_name(n);
    for (const Entry& e : entries) known = known || e.name == n;
    check(known, "the run made a file it does not write");
  }

  // 5. Clean up for the next input.
  check(::chdir(home.c_str()) == 0, "cannot leave the scratch folder");
  ::nftw(work.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
