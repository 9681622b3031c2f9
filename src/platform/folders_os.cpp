#include "platform/folders_os.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <direct.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmaro {

namespace fs = std::filesystem;


bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The path without separators at its end ("out/" -> "out"; "/" stays).
std::string_view trimmed(std::string_view path) {
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

#ifdef _WIN32
static std::wstring wide(std::string_view text) {
  const int len = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, &w[0], n);
  return w;
}
static fs::path path_of(std::string_view text) { return fs::path(wide(text)); }
static std::string text_of(const fs::path& p) {
  const std::wstring w = p.wstring();
  const int len = static_cast<int>(w.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), len, &s[0], n, nullptr, nullptr);
  return s;
}
int os_mkdir(std::string_view path) { return _wmkdir(wide(path).c_str()); }
int os_rename(std::string_view from, std::string_view to) {
  return _wrename(wide(from).c_str(), wide(to).c_str());
}
// No exchange of two folders at once: the caller renames aside.
bool os_exchange(std::string_view, std::string_view, int& err) {
  err = ENOSYS;
  return false;
}
bool os_rename_new(std::string_view from, std::string_view to, int& err) {
  // _wrename never replaces an existing name.
  if (os_rename(from, to) == 0) return true;
  err = errno;
  return false;
}
long process_id() { return static_cast<long>(_getpid()); }

static FileId identity_of(const fs::path& p) {
  FileId id;
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE h = CreateFileW(p.c_str(), 0, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
static fs::path path_of(std::string_view text) { return fs::path(std::string(text)); }
static std::string text_of(const fs::path& p) { return p.string(); }
int os_mkdir(std::string_view path) { return ::mkdir(std::string(path).c_str(), 0777); }
int os_rename(std::string_view from, std::string_view to) {
  return ::rename(std::string(from).c_str(), std::string(to).c_str());
}
// Exchanges two names at once where the system can (Linux: renameat2).
bool os_exchange(std::string_view a, std::string_view b, int& err) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, std::string(a).c_str(), AT_FDCWD, std::string(b).c_str(),
                  RENAME_EXCHANGE) == 0)
    return true;
  err = errno;
#else
  static_cast<void>(a);
  static_cast<void>(b);
  err = ENOSYS;
#endif
  return false;
}
// Renames to a name that must not exist (nor be an empty folder).
bool os_rename_new(std::string_view from, std::string_view to, int& err) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, std::string(from).c_str(), AT_FDCWD, std::string(to).c_str(),
                  RENAME_NOREPLACE) == 0)
    return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
#endif
  // rename() would replace an empty folder there, which is as good.
  if (os_rename(from, to) == 0) return true;
  err = errno;
  return false;
}
long process_id() { return static_cast<long>(::getpid()); }

static FileId identity_of(const fs::path& p) {
  FileId id;
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return id;
  id.dev = static_cast<std::uint64_t>(st.st_dev);
  id.ino = static_cast<std::uint64_t>(st.st_ino);
  id.valid = true;
  return id;
}
#endif

// The rest of the system's calls, through the standard library on every
// system: what a name is (with `follow` false a link itself, and then its
// identity in `id`; none with the reason in `err`), the names in a folder
// (0, or the reason), the removal of a folder and all it holds, and the
// name with its links followed.
Kind os_kind(std::string_view path, bool follow, FileId& id, int& err) {
  std::error_code ec;
  const fs::path p = path_of(path);
  const fs::file_status st = follow ? fs::status(p, ec) : fs::symlink_status(p, ec);
  err = 0;
  switch (st.type()) {
    case fs::file_type::none:
    case fs::file_type::not_found: err = ec ? ec.value() : ENOENT; return Kind::none;
    default: break;
  }
  if (!follow) id = identity_of(p);
  switch (st.type()) {
    case fs::file_type::regular: return Kind::file;
    case fs::file_type::directory: return Kind::folder;
    case fs::file_type::symlink: return Kind::link;
    default: return Kind::other;
  }
}
int os_list(std::string_view path, std::vector<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator it(path_of(path), ec), end; !ec && it != end; it.increment(ec))
    names.push_back(text_of(it->path().filename()));
  return !ec ? 0 : ec.value() != 0 ? ec.value() : EIO;
}
void os_remove_all(std::string_view path) {
  std::error_code ec;
  fs::remove_all(path_of(path), ec);
}
bool os_real_path(std::string_view path, std::string& real) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(path_of(path), ec);
  if (ec) return false;
  real = text_of(target);
  return true;
}

bool os_make_folders(std::string_view folder) {
#ifdef _WIN32
  const std::wstring w = wide(folder);
  if (w.empty()) return false;
#endif
  const fs::path path = path_of(folder);
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

}  // namespace velmaro
