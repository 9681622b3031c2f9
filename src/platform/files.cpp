#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>

#include "platform/fail.h"
#include "platform/folders_os.h"
#include "platform/memory_files.h"

#ifdef _WIN32
// Only the file functions: the GDI headers would turn TextOut into a macro,
// and min and max must stay the standard library's.
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <cstdio>  // SEEK_SET
#else
#include <unistd.h>
#endif

namespace velmaro {

namespace {

// The output folder (UTF-8) that files opened by a relative name are placed
// in; empty: the working folder.
std::string output_folder;

bool is_absolute(const char* name) {
#ifdef _WIN32
  return name[0] == '\\' || name[0] == '/' || (name[0] != '\0' && name[1] == ':');
#else
  return name[0] == '/';
#endif
}

// Whether a name given to open_in or open_out goes into the output folder.
// An empty name stays empty, so that it fails to open as before.
bool in_folder(const char* name) {
  return !output_folder.empty() && name[0] != '\0' && !is_absolute(name);
}

#ifdef _WIN32
// Text in a code page as UTF-16; empty when it is not valid there.
std::wstring wide_of(std::string_view text, UINT code_page) {
  const DWORD strict = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int len = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(code_page, strict, text.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, strict, text.data(), len, &w[0], n);
  return w;
}

std::wstring output_folder_wide;

// The folder, in UTF-8, and the name, in the ANSI code page as _open takes
// it, joined.
std::wstring placed(const char* name) {
  std::wstring path = output_folder_wide;
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + wide_of(name, CP_ACP);
}
#else
std::string placed(const char* name) {
  std::string path = output_folder;
  if (path.back() != '/') path += '/';
  return path + name;
}
#endif

// The path of a file as messages name it: in the output folder, the
// folder's path (UTF-8) and the name.
std::string shown_path(std::string_view name) {
  const std::string text(name);
  if (!in_folder(text.c_str())) return text;
  std::string path = output_folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + text;
}

#ifdef _WIN32
constexpr int read_flags = _O_RDONLY | _O_BINARY;
constexpr int write_flags = _O_WRONLY | _O_CREAT | _O_BINARY;
int os_open(const char* name, int flags) {
  if (in_folder(name)) return _wopen(placed(name).c_str(), flags, _S_IREAD | _S_IWRITE);
  return _open(name, flags, _S_IREAD | _S_IWRITE);
}
long os_read(int fd, char* p, std::size_t n) { return _read(fd, p, static_cast<unsigned>(n)); }
long os_write(int fd, const char* p, std::size_t n) { return _write(fd, p, static_cast<unsigned>(n)); }
int os_close(int fd) { return _close(fd); }
int os_truncate(int fd) { return _chsize(fd, 0); }
long long os_seek0(int fd) { return _lseeki64(fd, 0, SEEK_SET); }

FileId os_identity_of_fd(int fd) {
  FileId id;
  BY_HANDLE_FILE_INFORMATION info;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) {
    id.dev = info.dwVolumeSerialNumber;
    id.ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.valid = true;
  }
  return id;
}

bool os_is_folder_name(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool os_is_folder_fd(int) { return false; }  // _open refuses a folder
std::uint64_t os_size(int fd) {
  const long long size = _filelengthi64(fd);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

FileId os_identity_of_name(const char* name) {
  FileId id;
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE h = in_folder(name) ? CreateFileW(placed(name).c_str(), 0, share, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                                   : CreateFileA(name, 0, share, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id.dev = info.dwVolumeSerialNumber;
    id.ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.valid = true;
  }
  CloseHandle(h);
  return id;
}
#else
constexpr int read_flags = O_RDONLY;
constexpr int write_flags = O_WRONLY | O_CREAT;
// In the output folder a symbolic link is never followed: the open fails
// (ELOOP) and nothing is written outside the folder.
int os_open(const char* name, int flags) {
  if (in_folder(name)) return ::open(placed(name).c_str(), flags | O_NOFOLLOW, 0666);
  return ::open(name, flags, 0666);
}
long os_read(int fd, char* p, std::size_t n) { return static_cast<long>(::read(fd, p, n)); }
long os_write(int fd, const char* p, std::size_t n) { return static_cast<long>(::write(fd, p, n)); }
int os_close(int fd) { return ::close(fd); }
// An empty file is left alone: there is nothing to cut, and on ext4 a file
// cut to no length is written out to disk when it is closed (the file
// system's guard for files replaced by rewriting them), which for a new
// file only costs time.
int os_truncate(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) return 0;
  return ::ftruncate(fd, 0);
}
long long os_seek0(int fd) { return ::lseek(fd, 0, SEEK_SET); }

FileId identity_from_stat(const struct stat& st) {
  FileId id;
  id.dev = static_cast<std::uint64_t>(st.st_dev);
  id.ino = static_cast<std::uint64_t>(st.st_ino);
  id.valid = true;
  return id;
}

FileId os_identity_of_fd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return identity_from_stat(st);
}

bool os_is_folder_name(const char* name) {
  struct stat st;
  return ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}
bool os_is_folder_fd(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
std::uint64_t os_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

FileId os_identity_of_name(const char* name) {
  struct stat st;
  if (::stat(in_folder(name) ? placed(name).c_str() : name, &st) != 0) return {};
  return identity_from_stat(st);
}
#endif

// The system calls of the layer: to the files in memory while a run has
// switched them on (platform/memory_files.h), else to the system's. The
// console's standard streams are always the system's.
std::string memory_path(const char* name) {
  if (!in_folder(name)) return name;
  std::string path = output_folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}
int sys_open(const char* name, int flags) {
  if (MemoryFiles* m = memory_files())
    return memory_open(*m, memory_path(name), flags != read_flags, !in_folder(name));
  return os_open(name, flags);
}
long sys_read(int fd, char* p, std::size_t n) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_read(*m, fd, p, n);
  return os_read(fd, p, n);
}
long sys_write(int fd, const char* p, std::size_t n) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_write(*m, fd, p, n);
  return os_write(fd, p, n);
}
int sys_close(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_close(*m, fd);
  return os_close(fd);
}
int sys_truncate(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_truncate(*m, fd);
  return os_truncate(fd);
}
long long sys_seek0(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_seek(*m, fd, 0);
  return os_seek0(fd);
}
FileId identity_of_fd(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_identity_of_fd(*m, fd);
  return os_identity_of_fd(fd);
}
bool is_folder_name(const char* name) {
  if (MemoryFiles* m = memory_files()) return memory_is_folder(*m, name);
  return os_is_folder_name(name);
}
bool is_folder_fd(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_fd_is_folder(*m, fd);
  return os_is_folder_fd(fd);
}
FileId identity_of_name(const char* name) {
  if (MemoryFiles* m = memory_files()) return memory_identity(*m, memory_path(name));
  return os_identity_of_name(name);
}
std::uint64_t sys_size(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_size(*m, fd);
  return os_size(fd);
}

bool same_file(const FileId& a, const FileId& b) {
  return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino;
}

// The files open in the program, for the check that a file is not opened
// for writing twice and for the flush at the end of a run.
constexpr int max_open = 16;  // the message of enlist says so
TextIn* open_ins[max_open];
TextOut* open_outs[max_open];
FileId input_table;

// Lists f among the open files (once, however often it is opened). A full
// list is a fault of the program, which never keeps that many files open:
// the file's descriptor `fd` is closed (not the console's) and the run ends.
template <class File>
void enlist(File* (&list)[max_open], File* f, int fd) {
  for (File* slot : list)
    if (slot == f) return;
  for (File*& slot : list)
    if (slot == nullptr) {
      slot = f;
      return;
    }
  if (fd > 2) sys_close(fd);
  f->fd = -1;
  fail_internal("more than 16 files are open at once", name_of(*f));
}

template <class File>
void delist(File* (&list)[max_open], File* f) {
  for (File*& slot : list)
    if (slot == f) slot = nullptr;
}

template <class File>
void keep_name(File& f, std::string_view name) {
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(name_capacity));
  std::memcpy(f.name, name.data(), n);
  f.name_len = static_cast<int>(n);
}

// A name as the system takes it: NUL-terminated, so a NUL inside it would
// silently cut it to another name.
struct SysName {
  char text[name_capacity + 1];
};

SysName sys_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) fail(IoError::nul_in_name, name);
  if (name.size() > static_cast<std::size_t>(name_capacity)) fail(IoError::open_failed, name);
  SysName s;
  std::memcpy(s.text, name.data(), name.size());
  s.text[name.size()] = '\0';
  return s;
}

// Why a file may not be opened for writing, if it may not.
bool refused_for_writing(const FileId& id, IoError& why) {
  if (!id.valid) return false;
  if (same_file(id, input_table)) {
    why = IoError::is_input_table;
    return true;
  }
  for (const TextIn* in : open_ins)
    if (in != nullptr && same_file(id, in->id)) {
      why = IoError::already_open;
      return true;
    }
  for (const TextOut* out : open_outs)
    if (out != nullptr && same_file(id, out->id)) {
      why = IoError::already_open;
      return true;
    }
  return false;
}

void reset_reader(TextIn& in) {
  in.cur = in.end = in.buf;
  in.at_end = false;
  in.failed = false;
  in.line_open = false;
  in.line = 0;
}

}  // namespace

namespace {

bool write_buffer(TextOut& out);

// An input file opened as fd becomes `in`; a folder ends the run.
void take_input(TextIn& in, int fd, std::string_view name) {
  if (is_folder_fd(fd)) {
    sys_close(fd);
    fail(IoError::is_folder, name);
  }
  in.fd = fd;
  in.id = identity_of_fd(fd);
  reset_reader(in);
  enlist(open_ins, &in, fd);
}

}  // namespace

void open_in(TextIn& in, std::string_view name) {
  const SysName sys = sys_name(name);
  keep_name(in, name);
  const int fd = sys_open(sys.text, read_flags);
  if (fd < 0) {
    const int err = errno;
    if (is_folder_name(sys.text)) fail(IoError::is_folder, shown_path(name));
    if (err == ENOENT) fail(IoError::no_such_file, shown_path(name));
    fail_because(IoError::open_failed, shown_path(name), err);
  }
  take_input(in, fd, name);
}

void skip_byte_order_mark(TextIn& in) {
  if (in.line != 0 || in.line_open) return;
  if (refill(in, 3) >= 3 && static_cast<unsigned char>(in.cur[0]) == 0xEF &&
      static_cast<unsigned char>(in.cur[1]) == 0xBB && static_cast<unsigned char>(in.cur[2]) == 0xBF)
    in.cur += 3;
}

void open_memory(TextIn& in, std::string_view name, const char* data, std::size_t size) {
  keep_name(in, name);
  in.fd = -1;
  in.id = {};
  in.cur = data;
  in.end = data + size;
  in.at_end = true;
  in.line_open = false;
  in.line = 0;
}

void open_console_in(TextIn& in) {
  keep_name(in, "standard input");
  in.fd = 0;
  in.id = {};
  reset_reader(in);
}

void close_in(TextIn& in) {
  if (in.fd > 0) sys_close(in.fd);
  delist(open_ins, &in);
  in.fd = -1;
  in.cur = in.end = in.buf;
  in.at_end = true;
}

std::uint64_t size_of(const TextIn& in) {
  if (in.fd < 0) return 0;
  return sys_size(in.fd);
}

void rewind_in(TextIn& in) {
  if (in.fd < 0) return;
  if (sys_seek0(in.fd) != 0) fail_because(IoError::read_failed, shown_path(name_of(in)), errno);
  reset_reader(in);
}

void mark_input_table(const TextIn& in) { input_table = in.id; }

std::ptrdiff_t refill(TextIn& in, std::ptrdiff_t want) {
  if (in.at_end || in.fd < 0) return in.end - in.cur;
  // Whatever the console shows must be on the screen before the user is
  // waited for.
  if (in.fd == 0)
    for (TextOut* out : open_outs)
      if (out != nullptr && out->console) write_buffer(*out);
  // Keep the bytes in hand at the front of the buffer and read behind them.
  const std::ptrdiff_t kept = in.end - in.cur;
  if (in.cur != in.buf) std::memmove(in.buf, in.cur, static_cast<std::size_t>(kept));
  in.cur = in.buf;
  in.end = in.buf + kept;
  while (in.end - in.cur < want) {
    const long got = sys_read(in.fd, const_cast<char*>(in.end),
                              static_cast<std::size_t>(in.buf + in_buffer_size - in.end));
    if (got < 0) {
      if (errno == EINTR) continue;
      // Reading stops here; whoever needed more reports the error, so that
      // a read on another thread never ends the run itself.
      in.failed = true;
      in.error = errno;
      in.at_end = true;
      break;
    }
    if (got == 0) {
      in.at_end = true;
      break;
    }
    in.end += got;
  }
  return in.end - in.cur;
}

void fail_at_end(const TextIn& in) {
  if (in.failed) fail_because(IoError::read_failed, shown_path(name_of(in)), in.error);
  fail(IoError::end_of_file, name_of(in), in.line + 1);
}

void finish_line(TextIn& in) {
  while (in.line_open) {
    // Fast path: look for the line end in the bytes in hand.
    const void* lf = std::memchr(in.cur, '\n', static_cast<std::size_t>(in.end - in.cur));
    if (lf != nullptr) {
      in.cur = static_cast<const char*>(lf) + 1;
      in.line_open = false;
      return;
    }
    in.cur = in.end;
    if (refill(in, 1) == 0) in.line_open = false;
  }
}

bool take_line_if(TextIn& in, const char* text, std::size_t n) {
  if (in.line_open) return false;
  const auto want = static_cast<std::ptrdiff_t>(n) + 2;
  const std::ptrdiff_t have = in.end - in.cur < want ? refill(in, want) : in.end - in.cur;
  const auto size = static_cast<std::ptrdiff_t>(n);
  if (have < size || std::memcmp(in.cur, text, n) != 0) return false;
  // The line end after it: LF, CR LF, or the end of the file.
  std::ptrdiff_t taken = size;
  if (have > size) {
    if (in.cur[size] == '\n') taken = size + 1;
    else if (in.cur[size] == '\r' && have > size + 1 && in.cur[size + 1] == '\n') taken = size + 2;
    else return false;
  } else if (n == 0) {
    return false;  // no line left
  }
  in.cur += taken;
  ++in.line;
  return true;
}

bool take_lines_if(TextIn& in, const char* text, std::size_t n, long lines) {
  if (in.line_open || n > static_cast<std::size_t>(in_buffer_size)) return false;
  const auto size = static_cast<std::ptrdiff_t>(n);
  const std::ptrdiff_t have = in.end - in.cur < size ? refill(in, size) : in.end - in.cur;
  if (have < size || std::memcmp(in.cur, text, n) != 0) return false;
  in.cur += size;
  in.line += lines;
  return true;
}

bool skip_line(TextIn& in) {
  const int c = get(in);
  if (c == k_eof) return false;
  if (c != k_eol) finish_line(in);
  return true;
}

long count_lines(TextIn& in) {
  long n = 0;
  finish_line(in);
  while (refill(in, 1) > 0) {
    // Every LF ends a line; bytes after the last LF form one more line.
    const char* p = in.cur;
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(in.end - p))) {
      ++n;
      p = static_cast<const char*>(lf) + 1;
    }
    in.line_open = p != in.end;
    in.cur = in.end;
  }
  if (in.line_open) {
    ++n;
    in.line_open = false;
  }
  in.line += n;
  return n;
}

namespace {

// The position of an open file (-1 when it has none), a move to a byte
// offset (false when it fails), and the same file opened again with a
// position of its own (-1 when the system will not).
#ifdef _WIN32
long long os_tell(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }
bool os_seek_to(int fd, std::uint64_t offset) {
  const long long to = static_cast<long long>(offset);
  return _lseeki64(fd, to, SEEK_SET) == to;
}
int os_open_again(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return -1;
  const HANDLE again =
      ReOpenFile(h, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (again == INVALID_HANDLE_VALUE) return -1;
  const int fd2 = _open_osfhandle(reinterpret_cast<intptr_t>(again), _O_RDONLY | _O_BINARY);
  if (fd2 < 0) CloseHandle(again);
  return fd2;
}
#else
long long os_tell(int fd) { return static_cast<long long>(::lseek(fd, 0, SEEK_CUR)); }
bool os_seek_to(int fd, std::uint64_t offset) {
  const off_t to = static_cast<off_t>(offset);
  return ::lseek(fd, to, SEEK_SET) == to;
}
int os_open_again(int fd) {
#if defined(__linux__)
  // The descriptor's entry under /proc opens the file itself, not a copy of
  // the descriptor: the new one has a position of its own.
  char path[32] = "/proc/self/fd/";
  const auto r = std::to_chars(path + 14, path + sizeof path - 1, fd);
  *r.ptr = '\0';
  return ::open(path, read_flags);
#elif defined(F_GETPATH)
  char path[PATH_MAX];
  if (::fcntl(fd, F_GETPATH, path) == -1) return -1;
  return ::open(path, read_flags);
#else
  static_cast<void>(fd);
  return -1;
#endif
}
#endif

long long sys_tell(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_tell(*m, fd);
  return os_tell(fd);
}
bool sys_seek_to(int fd, std::uint64_t offset) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd))
    return memory_seek(*m, fd, offset) == static_cast<long long>(offset);
  return os_seek_to(fd, offset);
}
int sys_open_again(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_open_again(*m, fd);
  return os_open_again(fd);
}

}  // namespace

long count_lines(TextIn& in, std::uint64_t from, LineMark& mark) {
  mark = {};
  finish_line(in);
  const long long start = offset_of(in);
  if (start < 0) return count_lines(in);
  // As count_lines, with `at` the offset of in.cur: the first line start at
  // or after `from` is marked, and kept if a line does begin there.
  long n = 0;
  std::uint64_t at = static_cast<std::uint64_t>(start);
  if (at >= from) mark = {at, in.line + 1};
  while (refill(in, 1) > 0) {
    const char* p = in.cur;
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(in.end - p))) {
      ++n;
      p = static_cast<const char*>(lf) + 1;
      const std::uint64_t next = at + static_cast<std::uint64_t>(p - in.cur);
      if (mark.line == 0 && next >= from) mark = {next, in.line + n + 1};
    }
    in.line_open = p != in.end;
    at += static_cast<std::uint64_t>(in.end - in.cur);
    in.cur = in.end;
  }
  if (in.line_open) {
    ++n;
    in.line_open = false;
  }
  if (mark.line > in.line + n) mark = {};
  in.line += n;
  return n;
}

long long offset_of(const TextIn& in) {
  if (in.fd <= 0) return -1;
  const long long pos = sys_tell(in.fd);
  return pos < 0 ? -1 : pos - (in.end - in.cur);
}

bool open_again_at(TextIn& second, const TextIn& in, const LineMark& at) {
  if (in.fd <= 0 || at.line <= 0) return false;
  const int fd = sys_open_again(in.fd);
  if (fd < 0) return false;
  if (!same_file(identity_of_fd(fd), in.id) || !sys_seek_to(fd, at.offset)) {
    sys_close(fd);
    return false;
  }
  keep_name(second, name_of(in));
  second.fd = fd;
  second.id = in.id;
  reset_reader(second);
  second.line = at.line - 1;
  return true;
}

bool read_text(TextIn& in, char* out, int w, bool* longer) {
  int c = get(in);
  if (c == k_eof) return false;
  int n = 0;
  while (c != k_eol && n < w) {
    out[n++] = static_cast<char>(c);
    if (n < w) c = get(in);
  }
  if (n < w) std::memset(out + n, ' ', static_cast<std::size_t>(w - n));
  if (longer != nullptr) {
    *longer = false;
    if (c != k_eol) {
      while ((c = get(in)) != k_eol && c != k_eof)
        if (c != ' ') *longer = true;
      return true;
    }
  }
  if (c != k_eol) finish_line(in);
  return true;
}

bool read_text_seeking(TextIn& in, char* out, int w, char sought, bool& found) {
  found = false;
  int c = get(in);
  if (c == k_eof) return false;
  int n = 0;
  while (c != k_eol && n < w) {
    out[n++] = static_cast<char>(c);
    if (n < w) c = get(in);
  }
  if (n < w) {
    std::memset(out + n, ' ', static_cast<std::size_t>(w - n));
    return true;
  }
  if (c == k_eol) return true;
  while ((c = get(in)) != k_eol && c != k_eof)
    if (c == static_cast<unsigned char>(sought)) found = true;
  return true;
}

void open_out(TextOut& out, std::string_view name) {
  const SysName sys = sys_name(name);
  IoError why = IoError::open_failed;
  if (refused_for_writing(identity_of_name(sys.text), why)) fail(why, shown_path(name));
  const int fd = sys_open(sys.text, write_flags);
  if (fd < 0) fail_because(IoError::open_failed, shown_path(name), errno);
  const FileId id = identity_of_fd(fd);
  if (refused_for_writing(id, why)) {
    sys_close(fd);
    fail(why, shown_path(name));
  }
  keep_name(out, name);
  out.fd = fd;
  out.id = id;
  out.written = false;
  out.cut = false;
  out.console = false;
  out.used = 0;
  enlist(open_outs, &out, out.fd);
}

void open_console_out(TextOut& out) {
  keep_name(out, "standard output");
  out.fd = 1;
  out.id = {};
  out.written = true;
  out.cut = true;  // the console is never cut
  out.console = true;
  out.used = 0;
  enlist(open_outs, &out, out.fd);
}

void open_discard_out(TextOut& out) {
  keep_name(out, "nowhere");
  out.fd = -1;
  out.id = {};
  out.written = true;
  out.cut = true;
  out.console = false;
  out.used = 0;
}

void close_out(TextOut& out) {
  flush(out);
  delist(open_outs, &out);
  if (out.fd > 1 && sys_close(out.fd) != 0) {
    const int err = errno;
    out.fd = -1;
    fail_because(IoError::write_failed, shown_path(name_of(out)), err);
  }
  out.fd = -1;
}

void put(TextOut& out, const char* text, std::size_t n) {
  out.written = true;
  while (n > 0) {
    if (out.used == out_buffer_size) flush(out);
    const std::size_t room = static_cast<std::size_t>(out_buffer_size - out.used);
    const std::size_t k = std::min(n, room);
    std::memcpy(out.buf + out.used, text, k);
    out.used += static_cast<int>(k);
    text += k;
    n -= k;
  }
}

void end_line(TextOut& out) {
  out.written = true;
  if (out_buffer_size - out.used < 2) flush(out);
  out.buf[out.used++] = '\r';
  out.buf[out.used++] = '\n';
  if (out.console) flush(out);
}

namespace {

// Writes the buffered bytes; the first write of a file cuts it first, so
// that it holds exactly the lines written since its open. Returns false when
// the file does not take them.
bool write_buffer(TextOut& out) {
  if (out.fd < 0) {
    out.used = 0;  // a discarding TextOut, or a file that failed: the bytes go nowhere
    return true;
  }
  if (!out.written) return true;
  if (!out.cut) {
    out.cut = true;
    if (!out.console && (sys_truncate(out.fd) != 0 || sys_seek0(out.fd) != 0)) return false;
  }
  const char* p = out.buf;
  std::size_t left = static_cast<std::size_t>(out.used);
  out.used = 0;
  while (left > 0) {
    const long got = sys_write(out.fd, p, left);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    left -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

void flush(TextOut& out) {
  errno = 0;
  if (!write_buffer(out)) {
    const int err = errno;
    out.fd = -1;  // no second attempt while the run ends
    fail_because(IoError::write_failed, shown_path(name_of(out)), err);
  }
}

void flush_all() {
  // A file that cannot take its bytes any more is left as it is.
  for (TextOut* out : open_outs)
    if (out != nullptr) write_buffer(*out);
}

void close_all() {
  flush_all();
  for (TextOut*& out : open_outs)
    if (out != nullptr) {
      if (out->fd > 2) sys_close(out->fd);
      out->fd = -1;
      out = nullptr;
    }
  for (TextIn*& in : open_ins)
    if (in != nullptr) {
      if (in->fd > 0) sys_close(in->fd);
      in->fd = -1;
      in = nullptr;
    }
  input_table = {};
}

void open_in_path(TextIn& in, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) fail(IoError::nul_in_name, path);
  keep_name(in, path);
  if (MemoryFiles* m = memory_files()) {
    const int fd = memory_open(*m, path, false);
    if (fd < 0) {
      if (errno == ENOENT) fail(IoError::no_such_file, path);
      fail_because(IoError::open_failed, path, errno);
    }
    take_input(in, fd, path);
    return;
  }
#ifdef _WIN32
  const std::wstring wide = wide_of(path, CP_UTF8);
  const int fd = wide.empty() ? -1 : _wopen(wide.c_str(), read_flags);
  if (fd < 0) {
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      fail(IoError::is_folder, path);
    if (errno == ENOENT) fail(IoError::no_such_file, path);
    fail_because(IoError::open_failed, path, errno);
  }
#else
  const std::string name(path);
  const int fd = ::open(name.c_str(), read_flags);
  if (fd < 0) {
    if (errno == ENOENT) fail(IoError::no_such_file, path);
    fail_because(IoError::open_failed, path, errno);
  }
#endif
  take_input(in, fd, path);
}

void set_output_folder(std::string_view folder) {
  if (folder.find('\0') != std::string_view::npos) fail(IoError::nul_in_name, folder);
#ifdef _WIN32
  output_folder_wide = wide_of(folder, CP_UTF8);
  if (output_folder_wide.empty() && !folder.empty()) fail(IoError::open_failed, folder);
#endif
  output_folder = std::string(folder);
}

bool make_folder(std::string_view folder) {
  if (folder.empty() || folder.find('\0') != std::string_view::npos) return false;
  if (MemoryFiles* m = memory_files()) return memory_make_folders(*m, folder);
  return os_make_folders(folder);
}

}  // namespace velmaro
