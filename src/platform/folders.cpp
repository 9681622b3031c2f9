#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/fail.h"
#include "platform/folders_os.h"
#include "platform/memory_files.h"

namespace velmaro {

namespace {

// The calls of the results folders: to the files in memory while a run has
// switched them on (platform/memory_files.h), else to the system's, as the
// I/O layer's calls go.
Kind sys_kind(std::string_view path, bool follow, FileId& id, int& err) {
  MemoryFiles* m = memory_files();
  if (m == nullptr) return os_kind(path, follow, id, err);
  MemoryNode::Kind kind{};
  err = 0;
  if (memory_stat(*m, path, follow, kind, id) != 0) {
    err = errno;
    return Kind::none;
  }
  switch (kind) {
    case MemoryNode::Kind::file: return Kind::file;
    case MemoryNode::Kind::folder: return Kind::folder;
    case MemoryNode::Kind::link: return Kind::link;
  }
  return Kind::other;
}
int sys_list(std::string_view path, std::vector<std::string>& names) {
  if (MemoryFiles* m = memory_files()) return memory_list(*m, path, names) == 0 ? 0 : errno;
  return os_list(path, names);
}
int sys_mkdir(std::string_view path) {
  if (MemoryFiles* m = memory_files()) return memory_mkdir(*m, path);
  return os_mkdir(path);
}
int sys_rename(std::string_view from, std::string_view to) {
  if (MemoryFiles* m = memory_files()) return memory_rename(*m, from, to, MemoryRename::replace);
  return os_rename(from, to);
}
bool sys_exchange(std::string_view a, std::string_view b, int& err) {
  if (MemoryFiles* m = memory_files()) {
    if (memory_rename(*m, a, b, MemoryRename::exchange) == 0) return true;
    err = errno;
    return false;
  }
  return os_exchange(a, b, err);
}
bool sys_rename_new(std::string_view from, std::string_view to, int& err) {
  if (MemoryFiles* m = memory_files()) {
    if (memory_rename(*m, from, to, MemoryRename::no_replace) == 0) return true;
    err = errno;
    return false;
  }
  return os_rename_new(from, to, err);
}
void sys_remove_all(std::string_view path) {
  if (MemoryFiles* m = memory_files()) memory_remove_all(*m, path);
  else os_remove_all(path);
}
bool sys_real_path(std::string_view path, std::string& real) {
  if (MemoryFiles* m = memory_files()) return memory_real_path(*m, path, real) == 0;
  return os_real_path(path, real);
}

bool same(const FileId& a, const FileId& b) { return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino; }

// A name in a folder.
std::string inside(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && !is_separator(path.back())) path += '/';
  return path + std::string(name);
}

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
  const std::string p(trimmed(path));
  FileId id;
  int err = 0;
  const Kind kind = sys_kind(p, false, id, err);
  if (kind == Kind::none) return look;
  if (kind == Kind::link) {
    look.state = FolderState::link;
    return look;
  }
  if (kind != Kind::folder) {
    look.state = FolderState::not_folder;
    return look;
  }
  // 1. The names in name order, so that the stranger named is the same
  //    whatever order the system lists them in.
  std::vector<std::string> names;
  err = sys_list(p, names);
  std::sort(names.begin(), names.end());
  bool marked = false;
  bool any = false;
  for (std::size_t k = 0; err == 0 && k < names.size(); ++k) {
    const std::string& name = names[k];
    const Kind what = sys_kind(inside(p, name), false, id, err);
    if (what == Kind::none) {
      if (err == ENOENT) err = 0;  // gone since the listing
      continue;
    }
    any = true;
    // 2. A name the program does not give, a folder, or the table itself.
    if (!is_result_name(name) || what == Kind::folder || same(id, table)) {
      look.state = FolderState::foreign;
      look.entry = name;
      return look;
    }
    if (what == Kind::file && (name == results_marker || name == "summary.json")) marked = true;
  }
  if (err != 0) {
    // A folder that cannot be read is not taken for the program's.
    look.state = FolderState::foreign;
    look.error = err;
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
  const std::string_view t = trimmed(path);
  // "." and ".." are no names a folder can be renamed to: their folder's
  // own name is.
  const std::string_view last = t.substr(above(t).size());
  FileId id;
  int err = 0;
  if (last != "." && last != ".." && sys_kind(t, false, id, err) != Kind::link) return std::string(path);
  std::string real;
  return sys_real_path(t, real) ? real : std::string(path);
}

void make_folders_above(std::string_view path) {
  const std::string_view folder = trimmed(above(trimmed(path)));
  if (folder.empty() || (folder.size() == 1 && is_separator(folder[0]))) return;
  FileId id;
  int err = 0;
  const Kind kind = sys_kind(folder, true, id, err);
  if (kind == Kind::folder) return;
  if (kind != Kind::none) fail_because(IoError::make_folder_failed, folder, ENOTDIR);
  make_folders_above(folder);
  if (sys_mkdir(folder) != 0) {
    err = errno;
    int again = 0;
    if (sys_kind(folder, true, id, again) != Kind::folder) fail_because(IoError::make_folder_failed, folder, err);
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

void remove_folder(std::string_view path) { sys_remove_all(path); }

}  // namespace velmaro
