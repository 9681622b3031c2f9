// The files in memory beside the disk: each system call gives what the
// system gives for the same names (a descriptor or the same errno), and the
// golden runs, dialogue and command line, give the same console, status and
// files in memory as on disk, byte for byte.
#include "platform/memory_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/run.h"
#include "input/table.h"
#include "platform/console.h"
#include "platform/digest.h"
#include "platform/fail.h"
#include "platform/worker.h"
#include "switches.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

fs::path scratch(const char* what) {
  return fs::temp_directory_path() /
         (std::string("velmaro-memory-") + what + "-" + std::to_string(::getpid()));
}

// The same folder on disk and in memory: a file, a folder with a file in
// it, a link to the file, a link into the folder, a dangling link and a link
// to itself.
class SameAsDisk : public testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(base_);
    fs::create_directories(base_ / "d");
    write_file(base_ / "a.txt", "alpha\n");
    write_file(base_ / "d" / "b.txt", "beta\n");
    fs::create_symlink("a.txt", base_ / "l");
    fs::create_symlink("d/b.txt", base_ / "lb");
    fs::create_symlink("new.txt", base_ / "dl");
    fs::create_symlink("loop", base_ / "loop");
    ASSERT_TRUE(put_memory_file(m_, "a.txt", "alpha\n"));
    ASSERT_TRUE(put_memory_folder(m_, "d"));
    ASSERT_TRUE(put_memory_file(m_, "d/b.txt", "beta\n"));
    ASSERT_TRUE(put_memory_link(m_, "l", "a.txt"));
    ASSERT_TRUE(put_memory_link(m_, "lb", "d/b.txt"));
    ASSERT_TRUE(put_memory_link(m_, "dl", "new.txt"));
    ASSERT_TRUE(put_memory_link(m_, "loop", "loop"));
  }
  void TearDown() override { fs::remove_all(base_); }

  // A descriptor or the errno, as text: "fd" or "errno 2".
  static std::string outcome(int fd) { return fd >= 0 ? "fd" : "errno " + std::to_string(errno); }

  fs::path base_ = scratch("calls");
  MemoryFiles m_;
};

TEST_F(SameAsDisk, OpenGivesTheSystemsDescriptorOrError) {
  struct Case {
    const char* name;
    bool writing;
    bool nofollow = false;  // O_NOFOLLOW: a link as the last part is ELOOP
  };
  const Case cases[] = {
      {"a.txt", false},       {"a.txt", true},     // a file
      {"missing", false},     {"missing", true},   // ENOENT; made
      {"d", false},           {"d", true},         // a folder opens to read (EISDIR to write)
      {"d/b.txt", false},     {"./d/../a.txt", false},
      {"d/none", true},       {"none/x", true},    // made in a folder; ENOENT above
      {"a.txt/x", false},     {"a.txt/", false},   // ENOTDIR
      {"l", false},           {"lb", true},        // through links
      {"dl", false},          {"dl", true},        // dangling: ENOENT; its target made
      {"loop", false},        {"loop", true},      // ELOOP
      {"", false},            {"", true},          // ENOENT
      {".", false},           {"..", false},       // the folder itself
      {"l", false, true},     {"dl", true, true},  // ELOOP, and nothing made
      {"a.txt", true, true},  {"d", false, true},  // no link: as without
      {"lb/x", false, true},  {"nofollow.txt", true, true},
  };
  const std::string long_part(256, 'x');  // ENAMETOOLONG
  const fs::path home = fs::current_path();
  fs::current_path(base_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.writing ? " for writing" : " for reading") +
                 (c.nofollow ? ", no link followed" : ""));
    const int flags = (c.writing ? O_WRONLY | O_CREAT : O_RDONLY) | (c.nofollow ? O_NOFOLLOW : 0);
    const int disk = ::open(c.name, flags, 0666);
    const std::string want = outcome(disk);
    const int mem = memory_open(m_, c.name, c.writing, !c.nofollow);
    EXPECT_EQ(outcome(mem), want);
    if (disk >= 0) {
      struct stat st;
      ASSERT_EQ(::fstat(disk, &st), 0);
      EXPECT_EQ(memory_fd_is_folder(m_, mem), S_ISDIR(st.st_mode));
      char d[16], k[16];
      errno = 0;
      const long got_disk = static_cast<long>(::read(disk, d, sizeof d));
      const std::string want_read = got_disk >= 0 ? std::string(d, static_cast<std::size_t>(got_disk)) : outcome(-1);
      const long got_mem = memory_read(m_, mem, k, sizeof k);
      EXPECT_EQ(got_mem >= 0 ? std::string(k, static_cast<std::size_t>(got_mem)) : outcome(-1), want_read);
      ::close(disk);
      EXPECT_EQ(memory_close(m_, mem), 0);
    }
  }
  EXPECT_EQ(outcome(::open(long_part.c_str(), O_RDONLY)), outcome(memory_open(m_, long_part, false)));
  fs::current_path(home);
  // The files made are the same.
  for (const char* made : {"missing", "d/none", "new.txt", "nofollow.txt"}) {
    SCOPED_TRACE(made);
    EXPECT_TRUE(fs::is_regular_file(base_ / made));
    EXPECT_NE(memory_file(m_, made), nullptr);
  }
  EXPECT_EQ(memory_names(m_, ""),
            (std::vector<std::string>{"a.txt", "d", "dl", "l", "lb", "loop", "missing", "new.txt", "nofollow.txt"}));
  EXPECT_EQ(memory_names(m_, "d"), (std::vector<std::string>{"b.txt", "none"}));
}

// A file written as the writer writes it: the old content stays until the
// cut, a write goes at the position, the cut and the move to the start
// empty it; a second reader of the file has a position of its own; a link
// and its target are one file.
TEST_F(SameAsDisk, WritesCutsAndPositionsAsOnDisk) {
  const fs::path home = fs::current_path();
  fs::current_path(base_);
  const int disk = ::open("l", O_WRONLY | O_CREAT, 0666);
  const int mem = memory_open(m_, "l", true);
  ASSERT_GE(disk, 0);
  ASSERT_GE(mem, 0);
  ASSERT_EQ(::write(disk, "AL", 2), 2);
  ASSERT_EQ(memory_write(m_, mem, "AL", 2), 2);
  EXPECT_EQ(*memory_file(m_, "a.txt"), read_file("a.txt"));  // "ALpha\n"
  struct stat st;
  ASSERT_EQ(::fstat(disk, &st), 0);
  EXPECT_EQ(memory_size(m_, mem), static_cast<std::uint64_t>(st.st_size));
  ASSERT_EQ(::ftruncate(disk, 0), 0);
  ASSERT_EQ(memory_truncate(m_, mem), 0);
  ASSERT_EQ(::write(disk, "x", 1), 1);  // at the old position: a gap of zero bytes before it
  ASSERT_EQ(memory_write(m_, mem, "x", 1), 1);
  EXPECT_EQ(*memory_file(m_, "l"), read_file("l"));
  EXPECT_EQ(memory_tell(m_, mem), static_cast<long long>(::lseek(disk, 0, SEEK_CUR)));
  ::close(disk);
  memory_close(m_, mem);

  const int reader = memory_open(m_, "lb", false);
  char c[4];
  ASSERT_EQ(memory_read(m_, reader, c, 2), 2);
  const int again = memory_open_again(m_, reader);
  EXPECT_EQ(memory_tell(m_, again), 0);
  EXPECT_EQ(memory_seek(m_, again, 3), 3);
  ASSERT_EQ(memory_read(m_, again, c, 4), 2);
  EXPECT_EQ(std::string(c, 2), "a\n");
  EXPECT_EQ(memory_tell(m_, reader), 2);
  EXPECT_TRUE(memory_identity_of_fd(m_, again).valid);
  EXPECT_EQ(memory_identity_of_fd(m_, again).ino, memory_identity(m_, "d/b.txt").ino);
  EXPECT_EQ(memory_write(m_, reader, "no", 2), -1);  // opened for reading
  EXPECT_EQ(errno, EBADF);
  memory_close(m_, again);
  memory_close(m_, reader);
  EXPECT_EQ(memory_read(m_, reader, c, 1), -1);  // closed
  EXPECT_EQ(errno, EBADF);
  fs::current_path(home);

  EXPECT_TRUE(memory_make_folders(m_, "out/deeper"));
  EXPECT_TRUE(memory_is_folder(m_, "out/deeper"));
  EXPECT_FALSE(memory_make_folders(m_, "a.txt/x"));
  EXPECT_FALSE(put_memory_folder(m_, "d"));  // taken
  EXPECT_FALSE(put_memory_link(m_, "a.txt", "d"));
}

// A memory file read a few bytes at a time goes through the reader's
// refills at every few bytes: inside a line, between a CR and its LF,
// inside the byte-order mark. The lines are those of the same bytes read
// from memory at once; a take of lines and a count across refills too.
TEST(MemoryFiles, ShortReadsGiveTheLinesOfOneRead) {
  const char* const texts[] = {
      "", "\n", "abc", "a\r\nb\r\n", "a\rb\n", "a\r", "\r\n\r\n", "\xEF\xBB\xBF" "Cu,Site\r\n1,1\r\n",
      "\xEF\xBB", "line one\nline two\r\nthree",
  };
  static TextIn in;
  MemoryFiles m;
  for (const char* text : texts) {
    const std::string t(text);
    open_memory(in, "memory", t.data(), t.size());
    skip_byte_order_mark(in);
    std::string want;
    for (int c = get(in); c != k_eof; c = get(in)) want += c == k_eol ? '|' : static_cast<char>(c);
    for (std::size_t limit = 1; limit <= 4; ++limit) {
      SCOPED_TRACE(t + " read " + std::to_string(limit) + " at a time");
      put_memory_file(m, "t.csv", t);
      m.read_limit = limit;
      const MemoryFilesOn on(m);
      open_in(in, "t.csv");
      skip_byte_order_mark(in);
      std::string got;
      for (int c = get(in); c != k_eof; c = get(in)) got += c == k_eol ? '|' : static_cast<char>(c);
      EXPECT_EQ(got, want);
      rewind_in(in);
      EXPECT_EQ(count_lines(in), static_cast<long>(std::count(want.begin(), want.end(), '|')));
      close_all();
    }
  }
  put_memory_file(m, "t.csv", "first line\r\nsecond\n");
  m.read_limit = 3;
  const MemoryFilesOn on(m);
  open_in(in, "t.csv");
  EXPECT_TRUE(lines_are(in, "first line\r\n", 12));
  pass_lines(in, 12, 1);
  EXPECT_EQ(in.line, 1);
  EXPECT_TRUE(take_line_if(in, "second", 6));
  EXPECT_EQ(get(in), k_eof);
  close_all();
  // The same lines known by their digest: taken only when every byte is
  // the same, and then the line count goes on from them.
  struct Case {
    const char* file;
    bool taken;
  };
  const Case cases[] = {
      {"first line\r\nsecond\n", true},
      {"first linE\r\nsecond\n", false},  // one letter's case
      {"first line\nsecond\n", false},     // LF alone
      {"first line\r", false},              // the file ends in the lines
  };
  const Digest lines = digest_of("first line\r\n", 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    put_memory_file(m, "t.csv", c.file);
    open_in(in, "t.csv");
    const bool same = lines_have_digest(in, lines, 12);
    EXPECT_EQ(same, c.taken);
    if (same) pass_lines(in, 12, 1);
    EXPECT_EQ(in.line, c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_TRUE(take_line_if(in, "second", 6));
    }
    close_all();
  }
}

// What a run leaves: the status, the console and every file, folders
// walked ("NAME/" for a folder, what a link leads to for a link).
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

void walk_disk(const fs::path& folder, const std::string& prefix, Outcome& o) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = prefix + entry.path().filename().string();
    std::error_code ec;
    if (fs::is_regular_file(entry.path(), ec)) o.files[name] = read_file(entry.path());
    else if (fs::is_directory(entry.path(), ec)) {
      o.files[name + "/"] = "";
      walk_disk(entry.path(), name + "/", o);
    } else o.files[name] = "<not a regular file>";
  }
}

void walk_memory(MemoryFiles& m, const std::string& folder, Outcome& o) {
  std::vector<std::string> names;  // through a link, as the disk's listing
  memory_list(m, folder.empty() ? "." : folder, names);
  for (const std::string& n : names) {
    const std::string name = folder.empty() ? n : folder + "/" + n;
    if (const std::string* bytes = memory_file(m, name)) o.files[name] = *bytes;
    else if (memory_is_folder(m, name)) {
      o.files[name + "/"] = "";
      walk_memory(m, name, o);
    } else o.files[name] = "<not a regular file>";
  }
}

// The calls on folders, one after another on the disk and in memory: each
// gives the same result or errno, and the folders end alike.
TEST_F(SameAsDisk, FolderCallsGiveTheSystemsResultOrError) {
  const fs::path home = fs::current_path();
  fs::current_path(base_);
  // 1. What a name is, with and without its last link followed.
  for (const char* name : {"a.txt", "d", "l", "lb", "dl", "loop", "missing", "a.txt/x", "l/x", "d/"}) {
    for (const bool follow : {true, false}) {
      SCOPED_TRACE(std::string(name) + (follow ? ", followed" : ""));
      struct stat st;
      const int disk = follow ? ::stat(name, &st) : ::lstat(name, &st);
      const std::string want = disk == 0 ? S_ISREG(st.st_mode) ? "file" : S_ISDIR(st.st_mode) ? "folder" : "link"
                                         : outcome(-1);
      MemoryNode::Kind kind{};
      FileId id;
      const int mem = memory_stat(m_, name, follow, kind, id);
      const std::string got = mem == 0 ? kind == MemoryNode::Kind::file ? "file"
                                         : kind == MemoryNode::Kind::folder ? "folder" : "link"
                                       : outcome(-1);
      EXPECT_EQ(got, want);
    }
  }
  // 2. A listing, through a link to a folder too.
  ASSERT_TRUE(put_memory_link(m_, "ld", "d"));
  fs::create_symlink("d", "ld");
  for (const char* name : {"d", "ld", ".", "a.txt", "l", "missing", "loop"}) {
    SCOPED_TRACE(name);
    std::string want;
    if (DIR* dir = ::opendir(name)) {
      std::vector<std::string> names;
      while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
      ::closedir(dir);
      std::sort(names.begin(), names.end());
      for (const std::string& n : names) want += n + " ";
    } else {
      want = outcome(-1);
    }
    std::vector<std::string> names;
    std::string got;
    if (memory_list(m_, name, names) == 0)
      for (const std::string& n : names) got += n + " ";
    else
      got = outcome(-1);
    EXPECT_EQ(got, want);
  }
  // 3. Folders made, and names renamed, exchanged, removed, in turn.
  enum Op { mkdir_, rename_, no_replace, exchange, remove_all };
  struct Step {
    Op op;
    const char* a;
    const char* b;
  };
  const Step steps[] = {
      {mkdir_, "d", ""},           {mkdir_, "dl", ""},           // EEXIST, a dangling link too
      {mkdir_, "none/x", ""},      {mkdir_, "a.txt/x", ""},      // ENOENT, ENOTDIR
      {mkdir_, "e", ""},           {mkdir_, "e/f", ""},
      {rename_, "a.txt", "d"},     {rename_, "d", "a.txt"},      // EISDIR, ENOTDIR
      {rename_, "d", "e"},         {rename_, "d", "d/sub"},      // ENOTEMPTY, EINVAL
      {rename_, "missing", "x"},   {rename_, "d", "none/x"},     // ENOENT
      {no_replace, "l", "a.txt"},  {no_replace, "l", "l2"},      // EEXIST; a link renamed
      {exchange, "d", "e"},        {exchange, "d", "missing"},   // ENOENT
      {exchange, "e", "e/b.txt"},  {rename_, "e", "g"},          // EINVAL; a folder with what it holds
      {mkdir_, "h", ""},           {rename_, "g", "h"},          // an empty folder replaced
      {rename_, "a.txt", "dl"},    {rename_, "ld", "h/ld"},      // a link replaced; a link moved
      {remove_all, "h", ""},       {remove_all, "loop", ""},
      {remove_all, "missing", ""}, {rename_, "lb", "lb"},        // nothing; the same name
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.a) + " " + st.b);
    int disk = 0;
    int mem = 0;
    switch (st.op) {
      case mkdir_:
        disk = ::mkdir(st.a, 0777);
        disk = disk == 0 ? 0 : -errno;
        mem = memory_mkdir(m_, st.a);
        break;
      case rename_:
        disk = ::rename(st.a, st.b);
        disk = disk == 0 ? 0 : -errno;
        mem = memory_rename(m_, st.a, st.b, MemoryRename::replace);
        break;
      case no_replace:
      case exchange:
        disk = ::renameat2(AT_FDCWD, st.a, AT_FDCWD, st.b, st.op == exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE);
        disk = disk == 0 ? 0 : -errno;
        mem = memory_rename(m_, st.a, st.b, st.op == exchange ? MemoryRename::exchange : MemoryRename::no_replace);
        break;
      case remove_all: {
        std::error_code ec;
        fs::remove_all(st.a, ec);
        memory_remove_all(m_, st.a);
        break;
      }
    }
    EXPECT_EQ(mem == 0 ? 0 : -errno, disk);
  }
  // 4. Names with their links followed, relative to the folder.
  const fs::path here = fs::canonical(".");
  for (const char* name : {"l2", "dl", "d/../l2", ".", "d/b.txt", "d/missing", "loop2", "loop2/x", "dl/x", "lb", "ld2/../x", "missing/../l2"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "loop2") {
      fs::create_symlink("loop2", "loop2");
      put_memory_link(m_, "loop2", "loop2");
      fs::create_symlink("d", "ld2");
      put_memory_link(m_, "ld2", "d");
    }
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(name, ec);
    const fs::path relative = real.is_absolute() ? real.lexically_relative(here) : real;
    const std::string want = ec ? "errno " + std::to_string(ec.value()) : relative.empty() ? "." : relative.string();
    std::string got;
    EXPECT_EQ(memory_real_path(m_, name, got) == 0 ? got : outcome(-1), want);
  }
  fs::current_path(home);
  Outcome disk, mem;
  walk_disk(base_, "", disk);
  walk_memory(m_, "", mem);
  EXPECT_EQ(mem.files, disk.files);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// A golden case as run_cases.py lays it out: input/, links.txt,
// folders.txt, stdin.txt and args.txt.
struct Case {
  std::map<std::string, std::string> input;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> folders;
  std::string console;
  std::vector<std::string> args;  // none: the dialogue
};

Case load_case(const fs::path& dir) {
  Case c;
  if (fs::is_directory(dir / "input"))
    for (const auto& entry : fs::directory_iterator(dir / "input"))
      c.input[entry.path().filename().string()] = read_file(entry.path());
  for (const std::string& line : lines_of(read_file(dir / "links.txt"))) {
    const std::size_t blank = line.find(' ');
    c.links.emplace_back(line.substr(0, blank), line.substr(blank + 1));
  }
  c.folders = lines_of(read_file(dir / "folders.txt"));
  c.console = read_file(dir / "stdin.txt");
  c.args = lines_of(read_file(dir / "args.txt"));
  return c;
}

Run run_data;

void run_case(const Case& c, Outcome& o) {
  run_data.console_source = {c.console.data(), c.console.size()};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  if (c.args.empty()) {
    o.status = run(run_data);
  } else {
    std::vector<std::string> args{"VELMARO4B_EN-64"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    o.status = run_command_line(run_data, args);
  }
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  run_data.console_source = {};
}

Outcome on_disk(const Case& c, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  for (const std::string& folder : c.folders) fs::create_directory(work / folder);
  for (const auto& [name, bytes] : c.input) write_file(work / name, bytes);
  for (const auto& [link, target] : c.links) fs::create_symlink(target, work / link);
  const fs::path home = fs::current_path();
  fs::current_path(work);
  Outcome o;
  run_case(c, o);
  fs::current_path(home);
  walk_disk(work, "", o);
  fs::remove_all(work);
  return o;
}

Outcome in_memory(const Case& c) {
  MemoryFiles m;
  for (const std::string& folder : c.folders) put_memory_folder(m, folder);
  for (const auto& [name, bytes] : c.input) put_memory_file(m, name, bytes);
  for (const auto& [link, target] : c.links) put_memory_link(m, link, target);
  Outcome o;
  {
    const MemoryFilesOn on(m);
    run_case(c, o);
  }
  walk_memory(m, "", o);
  return o;
}

// The time of the run, in the summary files, is no part of the comparison.
std::string without_time(const std::string& text) {
  static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
  return std::regex_replace(text, stamp, "<time>");
}

void expect_same(const Outcome& disk, const Outcome& mem) {
  EXPECT_EQ(mem.status, disk.status);
  EXPECT_EQ(mem.out, disk.out);
  EXPECT_EQ(mem.err, disk.err);
  EXPECT_EQ(mem.files.size(), disk.files.size());
  for (const auto& [name, bytes] : disk.files) {
    SCOPED_TRACE(name);
    const auto it = mem.files.find(name);
    ASSERT_NE(it, mem.files.end());
    EXPECT_EQ(without_time(it->second), without_time(bytes));
  }
}

// Every golden case of this system, run in-process on disk and in memory:
// the same status, console and files; the files are also the case's own.
TEST(MemoryFiles, GoldenRunsGiveTheFilesOfTheDisk) {
  const fs::path cases = VELMARO_E2E_CASES;
  int ran = 0;
  for (const auto& entry : fs::directory_iterator(cases)) {
    const std::string platforms = read_file(entry.path() / "platforms.txt");
    if (!platforms.empty() && platforms.find("posix") == std::string::npos) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Case c = load_case(entry.path());
    const Outcome disk = on_disk(c, scratch("golden"));
    const Outcome mem = in_memory(c);
    expect_same(disk, mem);
    const fs::path expect = entry.path() / "expect" / "files";
    if (!fs::is_directory(expect)) continue;  // the run leaves no file
    for (const auto& file : fs::directory_iterator(expect)) {
      const std::string name = file.path().filename().string();
      if (name.find('%') != std::string::npos || !fs::is_regular_file(file.path())) continue;
      SCOPED_TRACE(name);
      // run_cases.py keeps a folder or a dangling link as this text.
      const std::string want = read_file(file.path());
      if (want == "<not a regular file>" && mem.files.count(name + "/") == 1) continue;
      const auto it = mem.files.find(name);
      ASSERT_NE(it, mem.files.end());
      EXPECT_EQ(it->second, want);
    }
    ++ran;
  }
  EXPECT_GT(ran, 40);
}

// The command line with its summary files into a results folder it makes,
// and a table in a folder, a missing table, the results folders that stand
// there already (an earlier one, a foreign one, one with a link in it, one
// reached through a link, a link where one goes) and the dialogue's split
// read of a large table: the same in memory as on disk.
TEST(MemoryFiles, CommandLineRunsGiveTheFilesOfTheDisk) {
  const std::string example = read_file(VELMARO_EXAMPLE_TABLE);
  std::string large = "Cu,Pb,Site\n";
  std::string large_dialogue = "Cu,Pb,Site,Label\n";  // the dialogue's site column: the last but one
  for (int site = 1; site <= 2000; ++site)
    for (int k = 0; k < 4; ++k) {
      const std::string row = std::to_string(100 + site % 37 + k) + "." + std::to_string(k * 7 % 10) + "," +
                              std::to_string(50 + site % 11) + ".25," + std::to_string(site);
      large += row + "\n";
      large_dialogue += row + ",x\n";
    }
  const std::string marker = ".velmaro-results";
  struct Row {
    const char* what;
    std::vector<std::string> args;  // none: the dialogue, on big.dat
    std::vector<std::string> folders;
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, std::string>> links;
    int status;
    const char* says;  // on standard error
  };
  const Row rows[] = {
      {"summary files into a folder", {"-o", "out/deeper", "tables/lead.csv"}, {}, {}, {}, 0, ""},
      {"the default folder beside the table", {"-q", "tables/lead.csv", "big.csv"}, {}, {}, {}, 0, ""},
      {"a missing table and a folder", {"nosuch.csv", "tables"}, {}, {}, {}, 1, "\"nosuch.csv\": no such file"},
      {"a rerun over an earlier results folder", {"-q", "-o", "out", "tables/lead.csv"}, {"out"},
       {{"out/" + marker, "old"}, {"out/CuX.TXT", "old"}, {"out/summary.csv", "old"}}, {}, 0, ""},
      // Two strangers: the first in name order is named, whatever the
      // order of the listing.
      {"a refused foreign folder", {"-o", "out", "tables/lead.csv"}, {"out"},
       {{"out/" + marker, "old"}, {"out/notes.txt", "mine"}, {"out/a-note.txt", "mine"}}, {}, 1, "such as: \"a-note.txt\""},
      {"an earlier folder with a file in it only", {"-o", "out", "tables/lead.csv"}, {"out"},
       {{"out/NitrateX.TXT", "old"}}, {}, 1, "not the file .velmaro-results"},
      // The link goes with the folder it is in; the table stays.
      {"a link planted in place of a result file", {"-q", "-o", "out", "tables/lead.csv"}, {"out"},
       {{"out/" + marker, "old"}}, {{"out/NitrateX.TXT", "../tables/lead.csv"}, {"out/resultsX.txt", "../big.csv"}}, 0, ""},
      {"a link in place of the marker", {"-o", "out", "tables/lead.csv"}, {"out"},
       {{"out/NitrateX.TXT", "old"}}, {{"out/" + marker, "../big.csv"}}, 1, "not the file .velmaro-results"},
      {"a results folder named through a link", {"-q", "-o", "out", "tables/lead.csv"}, {"real"}, {},
       {{"out", "real"}}, 0, ""},
      {"a link where the table's own folder goes", {"tables/lead.csv"}, {}, {},
       {{"tables/lead-results", "../big.csv"}}, 1, "\"tables/lead-results\": it is a symbolic link"},
      {"the table in its results folder", {"-o", "tables", "tables/lead.csv"}, {}, {}, {}, 1, "such as: \"lead.csv\""},
      {"the dialogue on a large table, read in three parts", {}, {}, {}, {}, 0, ""},
  };
  // Every table is read in parts at once, one a worker, each part after the
  // first by a reader of its own opened again at its first line.
  run_data.split_size = 0;
  const Workers three(run_data.pool, 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Case c;
    c.folders = {"tables"};
    c.folders.insert(c.folders.end(), row.folders.begin(), row.folders.end());
    c.input = row.files;
    c.input["tables/lead.csv"] = example;
    c.input["big.csv"] = large;
    c.input["big.dat"] = large_dialogue;
    c.links = row.links;
    c.args = row.args;
    if (c.args.empty()) c.console = "big.dat\n2\n95\n\n";
    const Outcome disk = on_disk(c, scratch("cli"));
    const Outcome mem = in_memory(c);
    if (c.args.empty()) {
      EXPECT_EQ(run_data.header.marks.count, run_data.pool.threads());  // one part a thread
      EXPECT_GT(run_data.header.marks.count, 0);
    }
    expect_same(disk, mem);
    EXPECT_EQ(disk.status, row.status);
    EXPECT_NE(disk.err.find(row.says), std::string::npos) << disk.err;
    EXPECT_EQ(disk.files.at("tables/lead.csv"), example);
    EXPECT_EQ(disk.files.at("big.csv"), large);
    for (const auto& [name, bytes] : disk.files)  // no folder of a run is left behind
      EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
  }
  run_data.split_size = default_split_size;
}

}  // namespace
}  // namespace velmaro
