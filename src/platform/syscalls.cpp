// The file layer's system calls, on Windows and on POSIX systems (WASI too),
// each routed to the files in memory while a run has switched them on.
#include "platform/syscalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <string>

#include "platform/folders_os.h"
#include "platform/memory_files.h"
#include "platform/paths.h"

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

#ifdef _WIN32
// Binary mode keeps CR LF and Ctrl-Z as they stand in the file. Without it the C runtime would
// translate line ends, and the byte offsets used to place a second reader would no longer match
// the bytes read.
constexpr int read_flags = _O_RDONLY | _O_BINARY;
constexpr int write_flags = _O_WRONLY | _O_CREAT | _O_BINARY;
// Names in the output folder take the wide call, since placed() yields a wide path here; other
// names go through the narrow one. The permission bits matter only when the flags let the call
// create the file.
int os_open(const char* name, int flags) {
  if (in_folder(name)) return _wopen(placed(name).c_str(), flags, _S_IREAD | _S_IWRITE);
  return _open(name, flags, _S_IREAD | _S_IWRITE);
}
long os_read(int fd, char* p, std::size_t n) { return _read(fd, p, static_cast<unsigned>(n)); }
long os_write(int fd, const char* p, std::size_t n) { return _write(fd, p, static_cast<unsigned>(n)); }
int os_close(int fd) { return _close(fd); }
int os_truncate(int fd) { return _chsize(fd, 0); }
long long os_seek0(int fd) { return _lseeki64(fd, 0, SEEK_SET); }

// The volume serial number and the file index together name the file, so two descriptors on one
// file compare equal however each was opened.
FileId os_identity_of_fd(int fd) {
  FileId id;
  BY_HANDLE_FILE_INFORMATION info;
  // The handle still belongs to fd and must not be closed here.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) {
    id.dev = info.dwVolumeSerialNumber;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    id.ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.valid = true;
  }
  return id;
}

bool os_is_folder_name(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  // The failure value has every bit set, the folder bit included, so it must be ruled out before
  // that bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool os_is_folder_fd(int) { return false; }  // _open refuses a folder
std::uint64_t os_size(int fd) {
  const long long size = _filelengthi64(fd);
  // A failure is -1, which would turn into an enormous size if cast unchecked.
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Opens the name just long enough to ask for its identity. Access 0 requests no reading or
// writing, the full sharing mode lets other handles stay open, and OPEN_EXISTING means a missing
// file is not created. The backup flag is what allows a folder to be opened too.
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

long long os_tell(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }
bool os_seek_to(int fd, std::uint64_t offset) {
  const long long to = static_cast<long long>(offset);
  return _lseeki64(fd, to, SEEK_SET) == to;
}
// ReOpenFile makes a new file object with its own position, where a duplicated descriptor would
// share one and two readers would move each other.
int os_open_again(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return -1;
  const HANDLE again =
      ReOpenFile(h, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (again == INVALID_HANDLE_VALUE) return -1;
  // On success fd2 owns the handle, and closing fd2 closes it; on failure it still belongs to this
  // function and has to be closed here.
  const int fd2 = _open_osfhandle(reinterpret_cast<intptr_t>(again), _O_RDONLY | _O_BINARY);
  if (fd2 < 0) CloseHandle(again);
  return fd2;
}

// The path goes to the system through the wide API.
int os_open_path(std::string_view path, bool& folder) {
  const std::wstring wide = wide_of(path, CP_UTF8);
  const int fd = wide.empty() ? -1 : _wopen(wide.c_str(), read_flags);
  if (fd < 0) {
    // The attributes are asked for only after a failed open, to tell a folder from other failures.
    // This leaves errno as _wopen set it, which open_in_path reads next.
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  return fd;
}
#else
constexpr int read_flags = O_RDONLY;
constexpr int write_flags = O_WRONLY | O_CREAT;
// In the output folder a symbolic link is never followed: the open fails
// (ELOOP) and nothing is written outside the folder.
int os_open(const char* name, int flags) {
  // The temporary path lives until the end of the full expression, so its c_str() stays valid
  // through the call. The process's umask narrows the 0666 of a newly created file.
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
  // If fstat fails or the descriptor is no regular file, ftruncate decides, and its result and
  // errno reach the caller.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) return 0;
  return ::ftruncate(fd, 0);
}
long long os_seek0(int fd) { return ::lseek(fd, 0, SEEK_SET); }

// Inode numbers are unique only within one device, so both numbers are needed.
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
// Opening a folder for reading succeeds on POSIX, so take_input has to ask this of the open
// descriptor.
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
  // stat follows a symbolic link, so the identity is that of the link's target.
  if (::stat(in_folder(name) ? placed(name).c_str() : name, &st) != 0) return {};
  return identity_from_stat(st);
}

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
  // The prefix is 14 characters long, so the digits start at index 14: fd 7 gives /proc/self/fd/7.
  // to_chars writes no terminator; the end bound keeps one byte for it, and the 17 left hold any
  // int.
  const auto r = std::to_chars(path + 14, path + sizeof path - 1, fd);
  *r.ptr = '\0';
  return ::open(path, read_flags);
#elif defined(F_GETPATH)
  char path[PATH_MAX];
  // The file is reached by its path again, which may by now lead to another file; open_again_at
  // compares identities before it uses the descriptor.
  if (::fcntl(fd, F_GETPATH, path) == -1) return -1;
  return ::open(path, read_flags);
#else
  static_cast<void>(fd);
  // With no way to reopen, open_again_at returns false and no second reader is placed.
  return -1;
#endif
}

// The path goes to the system as it stands.
int os_open_path(std::string_view path, bool&) {
  // A string_view need not end in a NUL, so the path is copied into a string that does.
  const std::string name(path);
  return ::open(name.c_str(), read_flags);
}
#endif

int sys_open(const char* name, int flags) {
  // A name has no descriptor to route by, so the switch alone decides. The flags shrink to one
  // question, writing or not, by comparing with read_flags as a whole: O_RDONLY is commonly 0 and
  // cannot be tested as a bit.
  if (MemoryFiles* m = memory_files())
    return memory_open(*m, memory_path(name), flags != read_flags, !in_folder(name));
  return os_open(name, flags);
}

}  // namespace

int sys_open_for_reading(const char* name) { return sys_open(name, read_flags); }
int sys_open_for_writing(const char* name) { return sys_open(name, write_flags); }
int sys_open_path(std::string_view path, bool& folder) {
  // Cleared first because the memory branch and the POSIX open never set it.
  folder = false;
  if (MemoryFiles* m = memory_files()) return memory_open(*m, path, false);
  return os_open_path(path, folder);
}
long sys_read(int fd, char* p, std::size_t n) {
  // Both conditions count: with memory files on, a descriptor that is not one of theirs, such as
  // the console's, still goes to the system. The other calls that take a descriptor route the same
  // way.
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
std::uint64_t sys_size(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_size(*m, fd);
  return os_size(fd);
}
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

FileId identity_of_fd(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_identity_of_fd(*m, fd);
  return os_identity_of_fd(fd);
}
FileId identity_of_name(const char* name) {
  if (MemoryFiles* m = memory_files()) return memory_identity(*m, memory_path(name));
  return os_identity_of_name(name);
}
bool same_file(const FileId& a, const FileId& b) {
  // An identity that is not valid equals nothing, not even itself, so readers of bytes in memory
  // or of the console never pass for an open file. Inode 5 on device 1 and inode 5 on device 2 are
  // different files.
  return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino;
}
bool is_folder_name(const char* name) {
  if (MemoryFiles* m = memory_files()) return memory_is_folder(*m, name);
  return os_is_folder_name(name);
}
bool is_folder_fd(int fd) {
  if (MemoryFiles* m = memory_files(); m != nullptr && is_memory_fd(fd)) return memory_fd_is_folder(*m, fd);
  return os_is_folder_fd(fd);
}
bool sys_make_folders(std::string_view folder) {
  if (MemoryFiles* m = memory_files()) return memory_make_folders(*m, folder);
  return os_make_folders(folder);
}

}  // namespace velmaro
