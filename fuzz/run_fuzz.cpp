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
// `-q --no-report -o out t.csv`, which reads the table with its own reader
// and writes its results into the folder "out": it ends with 3 exactly when
// that reader refuses the table; with 0, "out" is a results folder (the
// marker, resultsX.txt, only names the program gives); otherwise "out" is
// as it was, and no folder of the run is left beside it. It writes nothing
// else: every entry but "out" is as it was.
// Afterwards:
//   - the input table (the file the typed name opened, through any link)
//     holds the same bytes as before;
//   - every other file made before the run is unchanged unless one of its
//     names is a name that a run writes (the work files, "resultsX.txt", or a
//     name ending in X.TXT or P.DAT);
//   - the folder holds nothing else but the files a run writes: a missing
//     input file is not created.
//
// The folder is one of the I/O layer's sets of files in memory (platform/
// memory_files), and the work handed to the second thread is done in place,
// so that an input costs no file on disk and no thread. One input in 32 runs
// a second time with the second thread, and must leave the same status and
// files. The corpus replay runs every input both ways, and on disk in a
// scratch folder of its own as well: the same status and files again.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/run.h"
#include "harness.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/memory_files.h"
#include "platform/worker.h"
#include "tables/read_table.h"

using namespace velmaro;
using namespace velmaro::fuzz;

namespace {

Run run_data;  // large: static
MemoryFiles memory;
#ifdef VELMARO_FUZZ_REPLAY
constexpr bool replay = true;
#else
constexpr bool replay = false;
#endif
std::string scratch_base;
std::string home;  // the folder the fuzzer started in: its findings go there
constexpr std::size_t max_entries = 4;
constexpr std::string_view piece_mark = "\n@@\n";

struct Entry {
  enum Kind { file, folder, link } kind = file;
  std::string name;
  std::string bytes;       // a file's content
  std::uint64_t ino = 0;   // a file's identity before the run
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

// What a run leaves: how it ended, and every entry of the folder and of the
// folders in it ("out/resultsX.txt"), a file by its bytes, anything else by
// what it is.
struct Left {
  int status = 0;
  bool complete = true;
  std::map<std::string, std::string> entries;
};
constexpr const char* a_folder = "<folder>";
constexpr const char* no_file = "<neither file nor folder>";
constexpr std::string_view command_line_mark = "--command-line\n";
const std::vector<std::string> command_line_args = {"VELMARO4B_EN-64", "-q", "--no-report", "-o", "out", "t.csv"};

// The typed file name as the run opens it: the first line, its first 40
// characters, without trailing blanks.
std::string typed_name(std::string_view console) {
  std::string_view line = console.substr(0, console.find('\n'));  // the console ends in LF
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string name(line.substr(0, afile_length));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The dialogue on the console lines, or the command line, in the folder
// that the I/O layer sees.
void run_once(const std::string& console, int workers, Left& left) {
  run_data.pool.set_workers(workers);
  if (console.rfind(command_line_mark, 0) == 0) {
    // Its messages go to standard error: nowhere, for this run.
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    check(saved >= 0 && null >= 0 && ::dup2(null, 2) >= 0, "cannot quiet standard error");
    ::close(null);
    left.status = run_command_line(run_data, command_line_args);
    check(::dup2(saved, 2) >= 0, "cannot restore standard error");
    ::close(saved);
    left.complete = left.status == 0;
  } else {
    run_data.console_source = {console.data(), console.size()};
    left.status = run(run_data);  // its files are closed, whichever way it ended
    left.complete = left.status == 0;
    run_data.console_source = {};
  }
  run_data.pool.set_workers(1);
}

// The folder in memory: the table and the entries; those whose names the
// system would refuse are left out of `entries`.
void make_in_memory(const std::string& table, std::vector<Entry>& entries) {
  clear_memory_files(memory);
  check(put_memory_file(memory, "t.csv", table), "cannot make the table in memory");
  std::vector<Entry> made;
  for (Entry& e : entries) {
    bool ok;
    if (e.kind == Entry::folder) ok = put_memory_folder(memory, e.name);
    else if (e.kind == Entry::link) ok = put_memory_link(memory, e.name, "t.csv");
    else ok = put_memory_file(memory, e.name, e.bytes);
    e.ino = memory_identity(memory, e.name).ino;
    if (ok) made.push_back(e);
  }
  entries.swap(made);
}

void left_in_memory(Left& left, const std::string& folder = "") {
  for (const std::string& name : memory_names(memory, folder)) {
    const std::string n = folder.empty() ? name : folder + "/" + name;
    MemoryNode::Kind kind{};
    FileId id;
    check(memory_stat(memory, n, false, kind, id) == 0, "a name in memory cannot be looked at");
    if (kind == MemoryNode::Kind::folder) {
      left.entries[n] = a_folder;
      left_in_memory(left, n);
    } else if (const std::string* bytes = memory_file(memory, n)) {
      left.entries[n] = *bytes;
    } else {
      left.entries[n] = no_file;
    }
  }
}

// The same folder on disk, for the replay: a scratch folder of its own.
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

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

Left run_on_disk(const std::string& console, const std::string& table, const std::vector<Entry>& entries) {
  const std::string work = scratch_base + "/w";
  ::nftw(work.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);  // left by a crash
  check(::mkdir(work.c_str(), 0700) == 0 && ::chdir(work.c_str()) == 0, "cannot enter a scratch folder");
  check(write_whole("t.csv", table), "cannot write the table");
  for (const Entry& e : entries) {
    bool ok;
    if (e.kind == Entry::folder) ok = ::mkdir(e.name.c_str(), 0700) == 0;
    else if (e.kind == Entry::link) ok = ::symlink("t.csv", e.name.c_str()) == 0;
    else ok = write_whole(e.name, e.bytes);
    check(ok, "the disk refuses a name that memory takes");
  }
  Left left;
  run_once(console, 2, left);
  // The standard library's listing takes 64-bit offsets in a 32-bit build
  // as well, where readdir may fail on them; it follows no link to a folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string n = entry.path().lexically_relative(".").string();
    std::error_code ec;
    std::string bytes;
    const std::filesystem::file_status st = std::filesystem::symlink_status(entry.path(), ec);
    if (std::filesystem::is_directory(st)) left.entries[n] = a_folder;
    else if (std::filesystem::is_regular_file(entry.path(), ec) && read_whole(n.c_str(), bytes)) left.entries[n] = bytes;
    else left.entries[n] = no_file;
  }
  check(::chdir(home.c_str()) == 0, "cannot leave the scratch folder");
  ::nftw(work.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return left;
}

// Whether two runs left the same; where not, says how on standard error.
bool same(const Left& a, const Left& b) {
  if (a.status == b.status && a.complete == b.complete && a.entries == b.entries) return true;
  std::fprintf(stderr, "status %d and %d\n", a.status, b.status);
  for (const auto& [n, bytes] : a.entries) {
    const auto it = b.entries.find(n);
    if (it == b.entries.end()) std::fprintf(stderr, "only in the first: %s\n", n.c_str());
    else if (it->second != bytes) std::fprintf(stderr, "differs: %s\n", n.c_str());
  }
  for (const auto& [n, bytes] : b.entries)
    if (a.entries.count(n) == 0) std::fprintf(stderr, "only in the second: %s\n", n.c_str());
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_standard_output();
  if (replay) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmaro-run-fuzz-XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr, "cannot make the scratch folder");
    scratch_base = pattern;
    char here[4096];
    check(::getcwd(here, sizeof here) != nullptr, "cannot tell the current folder");
    home = here;
    std::atexit([] { ::nftw(scratch_base.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); });
  }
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

  // 2. A fresh folder with the table and the entries. An entry whose name
  //    the file system would refuse is left out.
  make_in_memory(table, entries);
  const std::uint64_t table_ino = memory_identity(memory, "t.csv").ino;
  const std::string name = typed_name(console);
  const bool name_is_safe = name.find('\0') == std::string::npos;
  const std::uint64_t input_ino = name_is_safe ? memory_identity(memory, name).ino : 0;

  // 3. The run.
  Left left;
  use_memory_files(&memory);
  run_once(console, 1, left);
  use_memory_files(nullptr);
  check(left.status == 0 || left.status == 1 || left.status == 3, "exit status");
  left_in_memory(left);

  // 4. What the folder holds now: after the command line, beside the
  //    results folder, everything as it was; in it, results.
  if (console.rfind(command_line_mark, 0) == 0) {
    static TableRead model;
    read_table(table, {}, model);
    check((model.fault == TableFault::none) == (left.status != 3), "the command line's status is not its reader's");
    std::map<std::string, std::string> before;
    before["t.csv"] = table;
    for (const Entry& e : entries)
      before[e.name] = e.kind == Entry::folder ? a_folder : e.kind == Entry::link ? table : e.bytes;
    const Entry* out = nullptr;
    for (const Entry& e : entries)
      if (e.name == "out") out = &e;
    std::map<std::string, std::string> beside;
    for (const auto& [n, bytes] : left.entries)
      if (n != "out" && n.rfind("out/", 0) != 0) beside[n] = bytes;
    std::map<std::string, std::string> was = before;
    was.erase("out");
    check(beside == was, left.status == 0 ? "the command line wrote beside its results folder"
                                          : "a refused or failed run left a file or folder");
    const auto at = left.entries.find("out");
    if (left.status == 0) {
      check(at != left.entries.end() && at->second == a_folder, "a complete run left no results folder");
      check(left.entries.count("out/resultsX.txt") == 1 && left.entries.count("out/.velmaro-results") == 1,
            "a complete run left no resultsX.txt or marker");
      for (const auto& [n, bytes] : left.entries)
        if (n.rfind("out/", 0) == 0)
          check(n.find('/', 4) == std::string::npos && is_result_name(n.substr(4)), "a results folder holds a stranger");
    } else if (out == nullptr) {
      check(at == left.entries.end(), "a refused or failed run left a results folder");
    } else {
      check(at != left.entries.end() && at->second == before["out"], "a refused or failed run changed \"out\"");
      if (out->kind == Entry::folder)
        for (const auto& [n, bytes] : left.entries) check(n.rfind("out/", 0) != 0, "a refused or failed run filled \"out\"");
    }
  }
  auto may_change = [&](std::uint64_t ino, const std::string& own_name) {
    if (ino == input_ino && input_ino != 0) return false;
    if (written_name(own_name)) return true;
    for (const Entry& e : entries)
      if (e.kind == Entry::link && ino == table_ino && written_name(e.name)) return true;
    return false;
  };
  const auto now = [&](const std::string& n) -> const std::string* {
    const auto it = left.entries.find(n);
    return it == left.entries.end() ? nullptr : &it->second;
  };
  const bool dialogue = console.rfind(command_line_mark, 0) != 0;
  if (left.complete && dialogue) check(memory_file(memory, "resultsX.txt") != nullptr, "a complete run left no resultsX.txt");
  check(now("t.csv") != nullptr, "the table is gone");
  if (!may_change(table_ino, "t.csv")) check(*now("t.csv") == table, "the table was changed");
  for (const Entry& e : entries)
    if (e.kind == Entry::file && !may_change(e.ino, e.name)) {
      check(now(e.name) != nullptr, "a file is gone");
      check(*now(e.name) == e.bytes, "a file that the run does not write was changed");
    }
  for (const auto& [n, bytes] : left.entries) {
    bool known = n == "t.csv" || written_name(n) || (!dialogue && (n == "out" || n.rfind("out/", 0) == 0));
    for (const Entry& e : entries) known = known || e.name == n;
    check(known, "the run made a file it does not write");
  }

  // 5. The work of the second thread changes nothing: one input in 32, and
  //    every input of the replay. The replay runs it on disk too.
  if (replay || size % 32 == 0) {
    make_in_memory(table, entries);
    Left threaded;
    use_memory_files(&memory);
    run_once(console, 2, threaded);
    use_memory_files(nullptr);
    left_in_memory(threaded);
    check(same(threaded, left), "the second thread changed the run");
  }
  if (replay) check(same(run_on_disk(console, table, entries), left), "the run on disk differs from the run in memory");
  return 0;
}
