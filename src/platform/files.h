// Room platform/: the only code that touches the operating system: files by
// their jobs, folders, the console, the process and its end, the worker
// thread, the clock, memory and the floating-point flags.
//
// Files and the console: the only place that opens, reads and writes them.
//
// Text comes in through TextIn, a forward reader of lines: a line ends at LF,
// and a CR directly before that LF is not part of the line; a last line
// without a line end counts, and a line end at the very end of the file does
// not begin a further line. Text goes out through TextOut, which ends every
// line with CR LF. A file opened for writing keeps its old content until the
// first line is written; from then on it holds exactly the lines written.
//
// The layer's parts, each in a file of its own: the system calls
// (syscalls.cpp), the registry of open files and its refusals
// (registry.cpp), the reader of lines (read_lines.cpp), the comparison with
// lines as written (take_lines.cpp), the split read's marks
// (split_read.cpp), the writer of lines (write_lines.cpp), and the output
// folder and names (paths.cpp). This header is the layer's face to the rest
// of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmaro {

// What get() returns besides a byte (0..255).
constexpr int k_eol = -2;  // the end of the current line
constexpr int k_eof = -1;  // no further line

constexpr int in_buffer_size = 1 << 16;
constexpr int out_buffer_size = 1 << 16;
// Longest file name kept for messages; longer names are cut in messages only.
constexpr int name_capacity = 80;

// Identity of a file on disk (device and inode, or volume and file index).
struct FileId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool valid = false;
};

// The files of one run: the folder that files opened by a relative name are
// placed in, and the identity of the input table, which is never opened for
// writing. A run owns one (driver/run.h) and puts it in use for its course
// (FilesInUse); open_in and open_out then follow it. With none in use, files
// stay in the working folder and no file is the input table.
struct RunFiles {
  std::string output_folder;  // UTF-8; empty: the working folder
#ifdef _WIN32
  std::wstring output_folder_wide;  // the same in UTF-16, as the system takes it
#endif
  FileId input_table;
};

// Puts `files` in use for the guard's scope, and the files in use before it
// back after. The file layer is used by one thread, the main one.
class FilesInUse {
 public:
  explicit FilesInUse(RunFiles& files);
  ~FilesInUse();
  FilesInUse(const FilesInUse&) = delete;
  FilesInUse& operator=(const FilesInUse&) = delete;

 private:
  RunFiles* before_;
};

struct TextIn {
  int fd = -1;               // -1: a memory source or a closed file
  char name[name_capacity] = {};  // shown in error messages
  int name_len = 0;
  FileId id;
  const char* cur = nullptr; // next byte to read
  const char* end = nullptr; // end of the bytes in hand
  bool at_end = true;        // no bytes beyond end
  bool line_open = false;    // some byte of the current line has been taken
  bool failed = false;       // the file could not be read further: taken as its end
  int error = 0;             // with failed: the reason the system gave (errno)
  long line = 0;             // number of the line that get() is in (1-based)
  char buf[in_buffer_size];
};

struct TextOut {
  int fd = -1;
  char name[name_capacity] = {};
  int name_len = 0;
  FileId id;
  bool written = false;  // a line has been written since the open
  bool cut = false;      // the old content has been cut away
  bool console = false;  // standard output: flushed at every line end
  int used = 0;
  char buf[out_buffer_size];
};

// Opens a file for reading. Ends the run with the I/O error when that
// fails: a missing file, a folder, or a file that cannot be read.
void open_in(TextIn& in, std::string_view name);
// Passes over a byte-order mark (EF BB BF) at the very start of the file.
void skip_byte_order_mark(TextIn& in);
// Makes `in` read the bytes [data, data + size), which must outlive it.
void open_memory(TextIn& in, std::string_view name, const char* data, std::size_t size);
void open_console_in(TextIn& in);
void close_in(TextIn& in);
// The size in bytes of the open file, 0 when it cannot be told.
std::uint64_t size_of(const TextIn& in);
// Goes back to the first byte of the file.
void rewind_in(TextIn& in);

// Opens a file for writing; a missing file is created, an existing one is
// not cut until the first line is written. Refuses a file that is already
// open in the program or that is the input table.
void open_out(TextOut& out, std::string_view name);
void open_console_out(TextOut& out);
// A TextOut whose lines go nowhere.
void open_discard_out(TextOut& out);
void close_out(TextOut& out);

// Remembers `in` as the input table of the run's files: while they are in
// use it is never opened for writing.
void mark_input_table(RunFiles& files, const TextIn& in);

// Refills the buffer so that at least `want` bytes are in hand where the file
// has them; returns the number of bytes in hand.
std::ptrdiff_t refill(TextIn& in, std::ptrdiff_t want);

// Next byte of the current line, k_eol at its end, k_eof when no line is left.
// A byte beyond the one taken is asked for only after a CR (is it CR LF?): at
// a terminal, a line feed is the last byte the system has until the user
// types the next line, so a read ahead of it would wait for that line.
inline int get(TextIn& in) {
  if (in.cur == in.end && refill(in, 1) == 0) {
    if (in.line_open) {
      in.line_open = false;
      return k_eol;
    }
    return k_eof;
  }
  if (!in.line_open) {
    in.line_open = true;
    ++in.line;
  }
  const unsigned char b = static_cast<unsigned char>(*in.cur++);
  if (b == '\n') {
    in.line_open = false;
    return k_eol;
  }
  if (b == '\r' && (in.cur != in.end || refill(in, 1) != 0) && *in.cur == '\n') {
    ++in.cur;
    in.line_open = false;
    return k_eol;
  }
  return b;
}

// Ends the run with the I/O error for a read that met the end of the file
// (or a file that could not be read further).
[[noreturn]] void fail_at_end(const TextIn& in);

// Passes over the rest of the current line, if one is begun.
void finish_line(TextIn& in);
// Passes over the next line if it holds exactly the n bytes of `text`, which
// holds no line feed, and returns true; otherwise takes nothing and returns
// false. Not when a line is begun.
bool take_line_if(TextIn& in, const char* text, std::size_t n);
// Whether the next n bytes (n at most in_buffer_size) are those of `text`,
// or have that digest (platform/digest.h), taking nothing (not when a line
// is begun); and, once they are, passing over some of them from the start:
// k of those bytes that are `lines` whole lines, each with its line end.
// The bytes checked stay in hand until they are taken.
struct Digest;
bool lines_are(TextIn& in, const char* text, std::size_t n);
bool lines_have_digest(TextIn& in, const Digest& digest, std::size_t n);
void pass_lines(TextIn& in, std::size_t k, long lines);
// Passes over the whole next line. Returns false when no line was left.
bool skip_line(TextIn& in);
// Counts the lines from the next one to the end of the file, reading them.
long count_lines(TextIn& in);

// A line start in a file: the byte offset of the line's first byte, and the
// number that in.line gives the line once it is begun. line 0: no line.
struct LineMark {
  std::uint64_t offset = 0;
  long line = 0;
};
// The line starts where a reading may be split into parts: at[0..count-1],
// distinct lines in the order of the file.
constexpr int max_line_marks = 7;
struct LineMarks {
  LineMark at[max_line_marks];
  int count = 0;
};
// count_lines, which also marks for each of the byte offsets from[0..n-1]
// (increasing, n at most max_line_marks) the first line that begins there
// or after it (a line that does begin: a line end at the very end of the
// file begins none); a line marked for an earlier offset is marked once. No
// mark for a source that is not a file. Counted from the start of
// "a\nbb\ncc\n" (lines at bytes 0, 2 and 5):
//   from {0} -> line 1 at 0    from {1} -> line 2 at 2    from {6} -> no mark
//   from {1, 2, 4} -> lines 2 at 2 and 3 at 5   from {3, 9} -> line 3 at 5
long count_lines(TextIn& in, const std::uint64_t* from, int n, LineMarks& marks);
// The byte offset in the file of the next byte `in` gives; -1 when it cannot
// be told (a memory source, the console, a pipe).
long long offset_of(const TextIn& in);
// Opens a second reader of the file `in` reads, with a file position of its
// own, placed at the line start `at`: its next line is numbered at.line.
// Returns false where the file cannot be opened again (a memory source, the
// console, a system that will not); nothing ends the run. The reader is not
// among the program's open files: it is closed with close_in, and may be
// read on another thread meanwhile.
bool open_again_at(TextIn& second, const TextIn& in, const LineMark& at);

// Text input of width w: the first w characters of the next line, padded with
// blanks; the rest of the line is passed over. Returns false at the end of
// the file (nothing read). `longer`, when given, tells whether a character
// other than a blank followed the first w.
bool read_text(TextIn& in, char* out, int w, bool* longer = nullptr);
// The same, telling in `found` whether the character `sought` lies in the
// rest of the line, beyond the first w: a header "a,b" read to width 2 finds
// no comma beyond, "ab,c" read to width 2 finds one.
bool read_text_seeking(TextIn& in, char* out, int w, char sought, bool& found);

// Writes n bytes into the current line.
void put(TextOut& out, const char* text, std::size_t n);
inline void put(TextOut& out, char ch) {
  if (out.used == out_buffer_size) put(out, &ch, 1);
  else out.buf[out.used++] = ch;
}
// Writes n bytes as put does, the file getting the same bytes; where they
// do not fit the buffer's room, the buffered bytes are written and then
// these straight from `text`, not copied a buffer at a time: for many
// whole lines formatted at once (their line ends included).
void put_through(TextOut& out, const char* text, std::size_t n);
// The same on a thread that may not end the run (a worker of a pool): a
// file that does not take the bytes takes nothing more, and the system's
// error number is returned for write_failed to end the run with on the
// thread that may; 0 when it took them.
int put_through_quietly(TextOut& out, const char* text, std::size_t n);
// Ends the run as a write to `out` that failed with error number err does.
[[noreturn]] void write_failed(TextOut& out, int err);
// Ends the current line with CR LF.
void end_line(TextOut& out);
// Writes the buffered bytes to the file.
void flush(TextOut& out);

// The name a file was opened under.
inline std::string_view name_of(const TextIn& in) { return {in.name, static_cast<std::size_t>(in.name_len)}; }
inline std::string_view name_of(const TextOut& out) { return {out.name, static_cast<std::size_t>(out.name_len)}; }

// Writes every open TextOut's buffer to its file (before the run ends).
void flush_all();
// Flushes and closes every open file (the end of an in-process run).
void close_all();

// The command line's files, named in UTF-8. On Windows the path goes to the
// system through the wide API; elsewhere as it stands.
//
// Opens the input table by its path, not placed in the output folder. A
// missing file, or one that cannot be opened for reading, ends the run with
// the I/O error; nothing is created.
void open_in_path(TextIn& in, std::string_view path);
// Places every file that open_in and open_out open by a relative name, while
// `files` is in use, in `folder`; on Windows such a name stays in the ANSI
// code page, as without a folder. An empty folder is the working folder
// again. Ends the run for a folder with a NUL in it (or, on Windows, one that
// is not UTF-8).
void set_output_folder(RunFiles& files, std::string_view folder);
// Makes the folder, and the folders above it, where they are missing.
// Returns whether it is a folder then.
bool make_folder(std::string_view folder);

}  // namespace velmaro
