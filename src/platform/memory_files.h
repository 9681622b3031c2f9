// Files held in memory: a set of named files, folders and symbolic links
// that the I/O layer (platform/files) reads and writes instead of the disk
// while they are switched on, for runs inside another program (fuzzing,
// tests) that must touch no disk.
//
// The I/O layer sees them through its system calls only: open, read, write,
// cut, seek, the identity of a file, the same file opened again, folders;
// and so do the command line's results folders (platform/folders): what a
// name is, a folder's names, mkdir, rename and exchange, removal, the name
// with its links followed.
// Everything above those calls (the buffered reader and its refills, the
// writer with its deferred cut, the registry of open files and its
// refusals) is the code that works on disk, so a run gives the same bytes,
// messages and status either way. Names are paths as the program gives them,
// "/" between folders, relative to the memory's own working folder ("");
// "." and empty parts are passed over, ".." goes up (never above the
// working folder). A symbolic link names its target relative to its folder
// and is followed, as the system follows it.
//
// Calls set errno as Linux would (ENOENT, EISDIR, ENOTDIR, ELOOP,
// ENAMETOOLONG, EBADF, EEXIST, ENOTEMPTY, EINVAL, EBUSY). Every call takes the set's lock, so a second thread
// may read a file while the first writes another.
//
// The set and the walk of a name are in memory_tree.cpp, the I/O layer's
// calls in memory_calls.cpp, the folders' calls in memory_folders.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/threads.h"

namespace velmaro {

struct MemoryNode {
  enum class Kind { file, folder, link } kind = Kind::file;
  std::string bytes;  // a file's content; a link's target
};

// An open file: which node, where the next read or write goes, and how it
// was opened.
struct MemoryOpen {
  int node = -1;  // -1: a free slot
  std::uint64_t position = 0;
  bool writing = false;
};

struct MemoryFiles {
  std::map<std::string, int, std::less<>> names;  // path, without links resolved -> node
  std::vector<MemoryNode> nodes;                  // a node's number is its inode
  std::vector<MemoryOpen> open;                   // slot k is descriptor memory_fd_base + k
  // The most bytes one read gives, as a pipe or a network file system may
  // give fewer than asked; 0: as many as asked and the file has.
  std::size_t read_limit = 0;
  Mutex lock;
};

// Routes every file that the I/O layer opens from now on to `files` (the
// console's standard streams stay the system's); null: to the disk again.
// One switch for the whole process, flipped between runs, never during one.
void use_memory_files(MemoryFiles* files);
MemoryFiles* memory_files();

// Forgets every file, folder and link (and every open file).
void clear_memory_files(MemoryFiles& m);
// Makes a file holding `bytes` (replacing the content of one that exists, or
// of the file a link there names), a folder, or a symbolic link to `target`.
// Each returns false, making nothing, where the system would refuse: no
// folder above it, a part of the name longer than 255 bytes, a name taken
// by something else (a folder or link already there).
bool put_memory_file(MemoryFiles& m, std::string_view path, std::string_view bytes);
bool put_memory_folder(MemoryFiles& m, std::string_view path);
bool put_memory_link(MemoryFiles& m, std::string_view path, std::string_view target);
// The content of the file at `path` (through links); null when there is no
// such file. The pointer holds until the next call on the set.
const std::string* memory_file(MemoryFiles& m, std::string_view path);
// The names directly in a folder ("" the working folder), in name order.
std::vector<std::string> memory_names(MemoryFiles& m, std::string_view folder);
// The identity the I/O layer sees for `path` (through links); not valid
// when nothing is there.
FileId memory_identity(MemoryFiles& m, std::string_view path);

// The system calls, for the I/O layer's platform/syscalls.cpp only. A
// memory file's descriptor is memory_fd_base or above, far from any the
// system gives.
constexpr int memory_fd_base = 1 << 24;
inline bool is_memory_fd(int fd) { return fd >= memory_fd_base; }

// open(2) without O_TRUNC: for reading, or for writing with the file
// created where it is missing (through a dangling link, its target). A
// folder opens for reading (and reads fail), not for writing. With `follow`
// false a link as the last part is not followed (O_NOFOLLOW): ELOOP.
int memory_open(MemoryFiles& m, std::string_view path, bool for_writing, bool follow = true);
long memory_read(MemoryFiles& m, int fd, char* p, std::size_t n);
long memory_write(MemoryFiles& m, int fd, const char* p, std::size_t n);
int memory_close(MemoryFiles& m, int fd);
int memory_truncate(MemoryFiles& m, int fd);  // to no length
long long memory_seek(MemoryFiles& m, int fd, std::uint64_t offset);
long long memory_tell(MemoryFiles& m, int fd);
// The same file opened again for reading, with a position of its own.
int memory_open_again(MemoryFiles& m, int fd);
FileId memory_identity_of_fd(MemoryFiles& m, int fd);
bool memory_fd_is_folder(MemoryFiles& m, int fd);
bool memory_is_folder(MemoryFiles& m, std::string_view path);
std::uint64_t memory_size(MemoryFiles& m, int fd);
// Makes the folder and the folders above it where they are missing; returns
// whether it is a folder then.
bool memory_make_folders(MemoryFiles& m, std::string_view path);

// The calls on folders, for platform/folders only; each returns 0, or -1
// with errno as the system sets it.
//
// stat(2), or lstat(2) with `follow` false: what the name is and its
// identity. ENOENT where nothing is there.
int memory_stat(MemoryFiles& m, std::string_view path, bool follow, MemoryNode::Kind& kind, FileId& id);
// The names in a folder (through links), in name order, as a listing
// gives them: ENOENT, ENOTDIR.
int memory_list(MemoryFiles& m, std::string_view path, std::vector<std::string>& names);
// mkdir(2): EEXIST where anything is there (a dangling link too), ENOENT or
// ENOTDIR above it.
int memory_mkdir(MemoryFiles& m, std::string_view path);
// rename(2) of a name (a link as the last part is renamed itself, never
// followed), with what is beneath a folder:
//   replace:    an existing file is replaced, an empty folder by a folder
//               (ENOTEMPTY where it holds anything, ENOTDIR or EISDIR where
//               the kinds differ);
//   no_replace: EEXIST where anything is there (renameat2's RENAME_NOREPLACE);
//   exchange:   both must be there, and change places (RENAME_EXCHANGE).
// A folder never goes inside itself (EINVAL); the working folder and the
// root never move (EBUSY).
enum class MemoryRename { replace, no_replace, exchange };
int memory_rename(MemoryFiles& m, std::string_view from, std::string_view to, MemoryRename how);
// Removes a name and, for a folder, everything beneath it; a link is
// removed, never followed. Nothing there: nothing done.
void memory_remove_all(MemoryFiles& m, std::string_view path);
// The name as the standard library's weakly_canonical gives it: the
// longest beginning of it that leads to something, with every link on the
// way followed, then the rest as it stands, "." and ".." taken away; "."
// for the working folder. A dangling link at the end is not followed; a
// loop of links on the way is ELOOP.
//   "l" (a link to d/b.txt) -> "d/b.txt"   "d/../x" -> "x"   "." -> "."
int memory_real_path(MemoryFiles& m, std::string_view path, std::string& real);

}  // namespace velmaro
