// The system calls on the files in memory, as the I/O layer makes them:
// open, read, write, close, cut, seek, the same file opened again, what a
// descriptor or a name is, and the folders made on the way to a name.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/memory_tree.h"

namespace velmaro {

namespace {

using Kind = MemoryNode::Kind;
using Hold = LockGuard;

// The open file of a descriptor; null (errno EBADF) when it is none.
MemoryOpen* open_of(MemoryFiles& m, int fd) {
  // Widened before the subtraction, so that a very negative fd cannot overflow an int. A
  // descriptor below memory_fd_base gives a negative k and fails the range test, and a slot whose
  // node is -1 has been closed and counts as no descriptor.
  const long long k = static_cast<long long>(fd) - memory_fd_base;
  if (k < 0 || k >= static_cast<long long>(m.open.size()) || m.open[static_cast<std::size_t>(k)].node < 0) {
    errno = EBADF;
    return nullptr;
  }
  return &m.open[static_cast<std::size_t>(k)];
}

// The lowest free descriptor, as the system gives it.
int open_node(MemoryFiles& m, int node, bool writing) {
  std::size_t k = 0;
  while (k < m.open.size() && m.open[k].node >= 0) ++k;
  if (k == m.open.size()) m.open.emplace_back();
  // The slot is filled anew, position 0 included, so nothing of the file that had the number
  // before carries over. With slots 0 and 2 open and 1 closed, the next open gets memory_fd_base +
  // 1.
  m.open[k] = {node, 0, writing};
  return memory_fd_base + static_cast<int>(k);
}

MemoryNode& node_of(MemoryFiles& m, const MemoryOpen& o) { return m.nodes[static_cast<std::size_t>(o.node)]; }

}  // namespace

int memory_open(MemoryFiles& m, std::string_view path, bool for_writing, bool follow) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, follow);
  if (f.error != 0) {
    errno = f.error;
    return -1;
  }
  int node = f.node;
  if (node >= 0 && m.nodes[static_cast<std::size_t>(node)].kind == Kind::link) {
    errno = ELOOP;  // a link not followed
    return -1;
  }
  if (node < 0) {
    if (!for_writing) {
      errno = ENOENT;
      return -1;
    }
    if (path.back() == '/') {
      errno = EISDIR;
      return -1;
    }
    node = make_node(m, f.path, Kind::file, {});
  } else if (for_writing && m.nodes[static_cast<std::size_t>(node)].kind == Kind::folder) {
    errno = EISDIR;
    return -1;
  }
  // Opening for writing keeps the old content and starts at position 0, so writes go over the old
  // bytes. A shorter new content needs memory_truncate too, or the old tail stays.
  return open_node(m, node, for_writing);
}

long memory_read(MemoryFiles& m, int fd, char* p, std::size_t n) {
  const Hold hold(m.lock);
  MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
  if (o->writing) {
    errno = EBADF;
    return -1;
  }
  const MemoryNode& node = node_of(m, *o);
  if (node.kind == Kind::folder) {
    errno = EISDIR;
    return -1;
  }
  if (o->position >= node.bytes.size()) return 0;
  // A short read is no end of file; only 0 is. With 10 bytes, position 4, n = 100 and a limit of
  // 4, the reads give 4, then 2, then 0.
  if (m.read_limit != 0) n = std::min(n, m.read_limit);
  const std::size_t k = std::min(n, static_cast<std::size_t>(node.bytes.size() - o->position));
  std::memcpy(p, node.bytes.data() + o->position, k);
  o->position += k;
  return static_cast<long>(k);
}

long memory_write(MemoryFiles& m, int fd, const char* p, std::size_t n) {
  const Hold hold(m.lock);
  MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
  if (!o->writing) {
    errno = EBADF;
    return -1;
  }
  std::string& bytes = node_of(m, *o).bytes;
  const std::size_t at = static_cast<std::size_t>(o->position);
  if (bytes.size() < at + n) bytes.resize(at + n);  // a gap reads as zero bytes, as on disk
  std::memcpy(&bytes[at], p, n);
  o->position += n;
  return static_cast<long>(n);
}

int memory_close(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
  // Frees the slot for open_node but keeps the vector's length, so the other descriptors keep
  // their numbers. Closing the same descriptor again fails in open_of with EBADF.
  o->node = -1;
  return 0;
}

int memory_truncate(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
  if (!o->writing) {
    errno = EINVAL;
    return -1;
  }
  // The position stays where it was, as with ftruncate. After 5 bytes written and a cut, writing 2
  // more without a seek gives 7 bytes, the first 5 of them zero.
  node_of(m, *o).bytes.clear();
  return 0;
}

long long memory_seek(MemoryFiles& m, int fd, std::uint64_t offset) {
  const Hold hold(m.lock);
  MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
  // The offset is not held against the file's size: past the end a read gives 0, and a write fills
  // the gap first.
  o->position = offset;
  return static_cast<long long>(offset);
}

long long memory_tell(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  const MemoryOpen* o = open_of(m, fd);
  return o == nullptr ? -1 : static_cast<long long>(o->position);
}

int memory_open_again(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  const MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
  // The node's number is passed by value, which matters because open_node may grow m.open and so
  // move what o points at.
  return open_node(m, o->node, false);
}

FileId memory_identity_of_fd(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  const MemoryOpen* o = open_of(m, fd);
  return o == nullptr ? FileId{} : node_identity(o->node);
}

bool memory_fd_is_folder(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  const MemoryOpen* o = open_of(m, fd);
  return o != nullptr && node_of(m, *o).kind == Kind::folder;
}

bool memory_is_folder(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  return f.node >= 0 && m.nodes[static_cast<std::size_t>(f.node)].kind == Kind::folder;
}

std::uint64_t memory_size(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  const MemoryOpen* o = open_of(m, fd);
  // A size of 0 stands for an empty file and for a bad descriptor alike; errno is set to EBADF in
  // the second case.
  return o == nullptr ? 0 : node_of(m, *o).bytes.size();
}

bool memory_make_folders(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  if (path.empty()) return false;
  // Each folder on the way, from the top down: made where it is missing.
  std::string so_far = path[0] == '/' ? "/" : "";
  // For "a/b/c" the names looked up are "a", "a/b" and "a/b/c", so a folder is there before the
  // next is made in it. Folders made before a failure stay.
  for (const std::string_view part : parts_of(path)) {
    so_far = part == ".." ? joined(so_far, "..") : joined(so_far, part);
    const Found f = resolve(m, so_far, true);
    if (f.error != 0) return false;
    if (f.node < 0) make_node(m, f.path, Kind::folder, {});
    else if (m.nodes[static_cast<std::size_t>(f.node)].kind != Kind::folder) return false;
  }
  const Found f = resolve(m, path, true);
  return f.node >= 0 && m.nodes[static_cast<std::size_t>(f.node)].kind == Kind::folder;
}

}  // namespace velmaro
