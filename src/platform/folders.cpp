#include "platform/folders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/fail.h"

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

namespace {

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
std::wstring wide(std::string_view text) {
  const int len = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, &w[0], n);
  return w;
}
fs::path path_of(std::string_view text) { return fs::path(wide(text)); }
std::string text_of(const fs::path& p) {
  const std::wstring w = p.wstring();
  const int len = static_cast<int>(w.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), len, &s[0], n, nullptr, nullptr);
  return s;
}
int sys_mkdir(std::string_view path) { return _wmkdir(wide(path).c_str()); }
int sys_rename(std::string_view from, std::string_view to) {
  return _wrename(wide(from).c_str(), wide(to).c_str());
}
// No exchange of two folders at once: the caller renames aside.
bool sys_exchange(std::string_view, std::string_view, int& err) {
  err = ENOSYS;
  return false;
}
bool sys_rename_new(std::string_view from, std::string_view to, int& err) {
  // _wrename never replaces an existing name.
  if (sys_rename(from, to) == 0) return true;
  err = errno;
  return false;
}
long process_id() { return static_cast<long>(_getpid()); }

FileId identity_of(const fs::path& p) {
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
fs::path path_of(std::string_view text) { return fs::path(std::string(text)); }
std::string text_of(const fs::path& p) { return p.string(); }
int sys_mkdir(std::string_view path) { return ::mkdir(std::string(path).c_str(), 0777); }
int sys_rename(std::string_view from, std::string_view to) {
  return ::rename(std::string(from).c_str(), std::string(to).c_str());
}
// Exchanges two names at once where the system can (Linux: renameat2).
bool sys_exchange(std::string_view a, std::string_view b, int& err) {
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
bool sys_rename_new(std::string_view from, std::string_view to, int& err) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, std::string(from).c_str(), AT_FDCWD, std::string(to).c_str(),
                  RENAME_NOREPLACE) == 0)
    return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
#endif
  // rename() would replace an empty folder there, which is as good.
  if (sys_rename(from, to) == 0) return true;
  err = errno;
  return false;
}
long process_id() { return static_cast<long>(::getpid()); }

FileId identity_of(const fs::path& p) {
  FileId id;
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return id;
  id.dev = static_cast<std::uint64_t>(st.st_dev);
  id.ino = static_cast<std::uint64_t>(st.st_ino);
  id.valid = true;
  return id;
}
#endif

bool same(const FileId& a, const FileId& b) { return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino; }

// The folder above `path` ("" for the working folder) and the last name.
std::string_view above(std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !is_separator(path[i - 1])) --i;
  return path.substr(0, i);
}

std::string beside(std::string_view final, std::string_view what) {
  const std::string_view path = trimmed(final);
  const std::string_view folder = above(path);
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, process_id());
  return std::string(folder) + "." + std::string(path.substr(folder.size())) + "." +
         std::string(what) + "-" + std::string(digits, r.ptr);
}

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

bool is_result_name(std::string_view name) {
  static constexpr std::string_view fixed[] = {
      "ANOV.TXT", "ANOVLN.TXT", "FILETP.CTL", "resultsX.txt", "summary.csv",
      "summary.json", "report.html", results_marker,
  };
  for (const std::string_view f : fixed)
    if (name == f) return true;
  // A variable's files: its stem (what is left of its name without the
  // blanks and punctuation that staging leaves out of a stem, the same
  // characters as here; a few letters more where stems agree), then the
  // ending.
  if (!ends_with(name, "X.TXT") && !ends_with(name, "P.DAT")) return false;
  const std::string_view stem = name.substr(0, name.size() - 5);
  if (stem.size() > 32) return false;
  for (const char ch : stem) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool removed = (c >= 32 && c <= 38) || (c >= 40 && c <= 47) || (c >= 58 && c <= 64) ||
                         (c >= 91 && c <= 95) || (c >= 123 && c <= 125);
    if (removed) return false;
  }
  return true;
}

FolderLook look_at_folder(std::string_view path, const FileId& table) {
  FolderLook look;
  std::error_code ec;
  const fs::path p = path_of(trimmed(path));
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec || st.type() == fs::file_type::not_found) return look;
  if (st.type() == fs::file_type::symlink) {
    look.state = FolderState::link;
    return look;
  }
  if (st.type() != fs::file_type::directory) {
    look.state = FolderState::not_folder;
    return look;
  }
  bool marked = false;
  bool any = false;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    any = true;
    const std::string name = text_of(it->path().filename());
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) break;
    const bool file = type == fs::file_type::regular;
    if (!is_result_name(name) || type == fs::file_type::directory || same(identity_of(it->path()), table)) {
      look.state = FolderState::foreign;
      look.entry = name;
      return look;
    }
    if (file && (name == results_marker || name == "summary.json")) marked = true;
  }
  if (ec) {
    // A folder that cannot be read is not taken for the program's.
    look.state = FolderState::foreign;
    look.error = ec.value() != 0 ? ec.value() : EIO;
    return look;
  }
  look.state = !any ? FolderState::empty : marked ? FolderState::ours : FolderState::foreign;
  return look;
}

namespace {

[[noreturn]] void refuse(const FolderLook& look, const std::string& path) {
  switch (look.state) {
    case FolderState::link: fail(IoError::folder_is_link, path);
    case FolderState::not_folder: fail(IoError::folder_is_file, path);
    default: break;
  }
  if (look.error != 0) fail_because(IoError::folder_unreadable, path, look.error);
  if (look.entry.empty()) fail(IoError::folder_unmarked, path);
  fail(IoError::folder_not_ours, path, 0, 0, look.entry);
}

bool takes_results(const FolderLook& look) {
  return look.state == FolderState::missing || look.state == FolderState::empty ||
         look.state == FolderState::ours;
}

}  // namespace

void check_folder_for_results(std::string_view path, const FileId& table) {
  const FolderLook look = look_at_folder(path, table);
  if (!takes_results(look)) refuse(look, std::string(path));
}

std::string reached_folder(std::string_view path) {
  std::error_code ec;
  const std::string_view t = trimmed(path);
  const fs::path p = path_of(t);
  // "." and ".." are no names a folder can be renamed to: their folder's
  // own name is.
  const std::string_view last = t.substr(above(t).size());
  if (last != "." && last != ".." && !fs::is_symlink(fs::symlink_status(p, ec)))
    return std::string(path);
  const fs::path target = fs::weakly_canonical(p, ec);
  return ec ? std::string(path) : text_of(target);
}

void make_folders_above(std::string_view path) {
  const std::string_view folder = trimmed(above(trimmed(path)));
  if (folder.empty() || (folder.size() == 1 && is_separator(folder[0]))) return;
  std::error_code ec;
  const fs::path p = path_of(folder);
  const fs::file_status st = fs::status(p, ec);
  if (fs::is_directory(st)) return;
  if (fs::exists(st)) fail_because(IoError::make_folder_failed, folder, ENOTDIR);
  make_folders_above(folder);
  if (sys_mkdir(folder) != 0) {
    const int err = errno;
    if (!fs::is_directory(p, ec)) fail_because(IoError::make_folder_failed, folder, err);
  }
}

std::string make_partial_folder(std::string_view final) {
  const std::string partial = beside(final, "partial");
  if (sys_mkdir(partial) != 0) {
    const int err = errno;
    if (err != EEXIST) fail_because(IoError::make_folder_failed, partial, err);
    // Left by a killed run of a process with the same number: cleared.
    remove_folder(partial);
    if (sys_mkdir(partial) != 0) fail_because(IoError::make_folder_failed, partial, errno);
  }
  return partial;
}

void place_folder(std::string_view partial, std::string_view final_path, const FileId& table,
                  bool at_once) {
  const std::string final(trimmed(final_path));
  // A few tries: another run may put its folder there between the look and
  // the rename, and then that folder is the one replaced.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const FolderLook look = look_at_folder(final, table);
    int err = 0;
    if (!takes_results(look)) refuse(look, final);
    if (look.state == FolderState::missing) {
      if (sys_rename_new(partial, final, err)) return;
      if (err == EEXIST || err == ENOTEMPTY) continue;
      fail_because(IoError::place_folder_failed, final, err);
    }
    // 1. At once, where the system can: the old folder then has the
    //    partial folder's name. It is looked at again, in case another
    //    process put something else there in between: that goes back.
    if (at_once && sys_exchange(partial, final, err)) {
      const FolderLook old = look_at_folder(partial, table);
      if (takes_results(old)) {
        remove_folder(partial);
        return;
      }
      int back = 0;
      sys_exchange(partial, final, back);
      refuse(old, final);
    }
    // 2. Otherwise the old one goes aside, the new one in, and the old one
    //    is removed.
    const std::string aside = beside(final, "old");
    if (sys_rename(final, aside) != 0) {
      err = errno;
      if (err == ENOENT) continue;
      fail_because(IoError::place_folder_failed, final, err);
    }
    const FolderLook old = look_at_folder(aside, table);
    if (!takes_results(old)) {
      sys_rename(aside, final);
      refuse(old, final);
    }
    if (sys_rename_new(partial, final, err)) {
      remove_folder(aside);
      return;
    }
    // Another run's results came in meanwhile: they stay, and ours go.
    remove_folder(aside);
    if (err == EEXIST || err == ENOTEMPTY) fail(IoError::folder_raced, final);
    fail_because(IoError::place_folder_failed, final, err);
  }
  fail(IoError::folder_raced, final);
}

void remove_folder(std::string_view path) {
  std::error_code ec;
  fs::remove_all(path_of(path), ec);
}

}  // namespace velmaro
