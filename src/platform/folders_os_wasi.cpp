// The system's calls on folders in WebAssembly, through the POSIX calls of
// the WASI C library (which has no std::filesystem). A WASI host has no
// process number to give, no exchange of two names at once, and, for the
// program's page, no links.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <string>

#include "platform/folders_os.h"

namespace velmaro {

bool is_separator(char c) { return c == '/'; }

std::string_view trimmed(std::string_view path) {
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

int os_mkdir(std::string_view path) { return ::mkdir(std::string(path).c_str(), 0777); }

int os_rename(std::string_view from, std::string_view to) {
  return ::rename(std::string(from).c_str(), std::string(to).c_str());
}

bool os_exchange(std::string_view, std::string_view, int& err) {
  err = ENOSYS;
  return false;
}

bool os_rename_new(std::string_view from, std::string_view to, int& err) {
  // rename() would replace an empty folder there, which is as good.
  if (os_rename(from, to) == 0) return true;
  err = errno;
  return false;
}

// One run a process: a fixed number serves.
long process_id() { return 1; }

Kind os_kind(std::string_view path, bool follow, FileId& id, int& err) {
  const std::string p(path);
  struct stat st;
  err = 0;
  if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) {
    err = errno != 0 ? errno : ENOENT;
    return Kind::none;
  }
  if (!follow) {
    id.dev = static_cast<std::uint64_t>(st.st_dev);
    id.ino = static_cast<std::uint64_t>(st.st_ino);
    id.valid = true;
  }
  if (S_ISREG(st.st_mode)) return Kind::file;
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  if (S_ISLNK(st.st_mode)) return Kind::link;
  return Kind::other;
}

int os_list(std::string_view path, std::vector<std::string>& names) {
  DIR* d = ::opendir(std::string(path).c_str());
  if (d == nullptr) return errno != 0 ? errno : EIO;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  return err;
}

namespace {
void remove_tree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    os_list(path, names);
    for (const std::string& n : names) remove_tree(path + "/" + n);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}
}  // namespace

void os_remove_all(std::string_view path) { remove_tree(std::string(path)); }

// No links to follow: the name made absolute and plain (no ".", "..", or
// doubled separators), as far as it names anything.
bool os_real_path(std::string_view path, std::string& real) {
  std::string whole;
  if (path.empty() || path[0] != '/') {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return false;
    whole = here;
    whole += '/';
  }
  whole += path;
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= whole.size()) {
    const std::size_t j = std::min(whole.find('/', i), whole.size());
    const std::string part = whole.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  real.clear();
  for (const std::string& part : parts) real += "/" + part;
  if (real.empty()) real = "/";
  return true;
}

bool os_make_folders(std::string_view folder) {
  const std::string f(folder);
  for (std::size_t i = 1; i <= f.size(); ++i) {
    if (i < f.size() && f[i] != '/') continue;
    const std::string above = f.substr(0, i);
    struct stat st;
    if (::stat(above.c_str(), &st) == 0) continue;
    if (::mkdir(above.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace velmaro
