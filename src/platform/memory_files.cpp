/*
 * Keeps a small file system in memory: a sorted map leads from path to node number, a vector holds
 * the nodes, and a table of slots holds the open descriptors. A call that takes a path locks the
 * set, turns the path into a key and a node with resolve (memory_names works on the text instead),
 * and then acts on the map or the node. Calls on a descriptor go through open_of and node_of.
 * Renaming and removing change the map alone and leave the nodes in place, so node numbers stay
 * valid until the set is cleared. The helpers take no lock and count on the caller to hold it.
 */
#include "platform/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace velmaro {

namespace {

// Borrowed, not owned: the set must outlive its use here, until use_memory_files gets null or
// another set.
MemoryFiles* switched_on = nullptr;

using Kind = MemoryNode::Kind;
using Hold = LockGuard;

// The system's limits: a part of a name, and the links followed in one
// name (Linux's NAME_MAX and its bound on nested links).
constexpr std::size_t max_part = 255;
// 40 links in one name are followed; the 41st ends the walk with ELOOP, which is also how a loop
// of links comes to an end.
constexpr int max_links = 40;
// The device of every memory file: one that no disk has.
constexpr std::uint64_t memory_device = ~std::uint64_t{0};

// The two folders every set has: the working folder and the root.
void ensure_roots(MemoryFiles& m) {
  // No names at all means a new or a cleared set, since neither rename nor removal takes the roots
  // out. The working folder becomes node 0 and the root node 1. They are separate trees: "a" and
  // "/a" are different keys.
  if (!m.names.empty()) return;
  for (const char* root : {"", "/"}) {
    m.names.emplace(root, static_cast<int>(m.nodes.size()));
    m.nodes.push_back({Kind::folder, {}});
  }
}

// Builds the keys of the map: ("", "b") gives "b", ("/", "b") gives "/b" and ("a", "b") gives
// "a/b". An empty part gives the prefix of what lies beneath a folder: ("a", "") gives "a/".
std::string joined(const std::string& folder, std::string_view part) {
  if (folder.empty()) return std::string(part);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += part;
  return path;
}

// Works on the text alone: "a/b" gives "a", "/a" gives "/", and "a" gives "", the working folder.
// Both roots are their own parents, which is what keeps ".." from climbing above them.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "a//b/./c/" gives "a", "b", "c"; ".." is kept for the caller to handle. The parts are views into
// `path`, so its text must outlive them.
std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
  return parts;
}

// What a name leads to: the node there (-1: nothing, where a file could be
// made), the name with its links followed, or the errno that stops it
// before its last part.
struct Found {
  int node = -1;
  // Set when error is 0. With node -1 it is the key to hand to make_node: the folder above it is
  // known to be there, which keeps the map free of names without a parent.
  std::string path;
  int error = 0;
};

// Walks the name part by part from the working folder (or the root): every
// part but the last must be a folder, or a link to one; the last is
// followed when it is a link and `follow` says so.
Found resolve(MemoryFiles& m, std::string_view name, bool follow, int depth = 0) {
  ensure_roots(m);
  Found f;
  if (name.empty()) {
    f.error = ENOENT;
    return f;
  }
  // A plain name in the working folder (the usual case): one look-up.
  if (name.find('/') == std::string_view::npos && name != "." && name != ".." && name.size() <= max_part) {
    const auto it = m.names.find(name);
    if (it == m.names.end()) {
      f.path = std::string(name);
      return f;
    }
    const MemoryNode& n = m.nodes[static_cast<std::size_t>(it->second)];
    // A link to be followed falls through to the full walk below, which rewrites the name.
    if (n.kind != Kind::link || !follow) {
      f.node = it->second;
      f.path = it->first;
      return f;
    }
  }
  const std::vector<std::string_view> parts = parts_of(name);
  for (const std::string_view part : parts)
    if (part.size() > max_part) {
      f.error = ENAMETOOLONG;
      return f;
    }
  std::string here = name[0] == '/' ? "/" : "";
  // Where no parts are left, as for "." or "/", this root is itself the answer.
  int node = m.names.find(here)->second;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    if (parts[k] == "..") {
      // Taking the parent by text is right because `here` holds no link: a link on the way has
      // already been replaced by its target. The look-up cannot miss, as the folders above a name
      // stay in the map as long as the name does.
      here = parent_of(here);
      node = m.names.find(here)->second;
      continue;
    }
    std::string next = joined(here, parts[k]);
    const auto it = m.names.find(next);
    if (it == m.names.end()) {
      if (!last) {
        f.error = ENOENT;
        return f;
      }
      f.path = std::move(next);
      return f;  // nothing there, in a folder that is
    }
    const MemoryNode& n = m.nodes[static_cast<std::size_t>(it->second)];
    if (n.kind == Kind::link && (!last || follow)) {
      if (depth >= max_links) {
        f.error = ELOOP;
        return f;
      }
      // The link's target takes the place of the walk so far, and the whole name is walked again
      // from its start. For a link "d/l" to "../x", the name "d/l/y" becomes "d/../x/y" and ends
      // at "x/y". Reading bytes[0] relies on put_memory_link refusing an empty target.
      std::string target = n.bytes[0] == '/' ? n.bytes : joined(here, n.bytes);
      for (std::size_t rest = k + 1; rest < parts.size(); ++rest) target = joined(target, parts[rest]);
      // parts_of drops the ending "/", so it is put back here; without it, "l/" with l a link to a
      // file would pass as a file instead of giving ENOTDIR.
      if (name.back() == '/') target += '/';
      return resolve(m, target, follow, depth + 1);
    }
    if (n.kind != Kind::folder && !last) {
      f.error = ENOTDIR;
      return f;
    }
    here = std::move(next);
    node = it->second;
  }
  // A name ending in "/" names a folder.
  if (name.back() == '/' && m.nodes[static_cast<std::size_t>(node)].kind != Kind::folder) {
    f.error = ENOTDIR;
    return f;
  }
  f.node = node;
  f.path = std::move(here);
  return f;
}

// The caller must have found nothing at `path`: emplace would leave an existing name with its old
// node. Appending may move the nodes, so a MemoryNode reference taken earlier is no longer good
// afterwards.
int make_node(MemoryFiles& m, const std::string& path, Kind kind, std::string_view bytes) {
  const int node = static_cast<int>(m.nodes.size());
  m.nodes.push_back({kind, std::string(bytes)});
  m.names.emplace(path, node);
  return node;
}

// The open file of a descriptor; null (errno EBADF) when it is none.
MemoryOpen* open_of(MemoryFiles& m, int fd) {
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
  m.open[k] = {node, 0, writing};
  return memory_fd_base + static_cast<int>(k);
}

// The inode is the node's number plus 1, so node 0 does not get inode 0. A rename keeps the node
// and with it the identity, and a number is not used again before the set is cleared.
FileId identity(int node) {
  FileId id;
  id.dev = memory_device;
  id.ino = static_cast<std::uint64_t>(node) + 1;
  id.valid = true;
  return id;
}

MemoryNode& node_of(MemoryFiles& m, const MemoryOpen& o) { return m.nodes[static_cast<std::size_t>(o.node)]; }

}  // namespace

void use_memory_files(MemoryFiles* files) { switched_on = files; }
MemoryFiles* memory_files() { return switched_on; }

// The next call that resolves a name makes the two roots again. Descriptors given out earlier fail
// with EBADF until their slots are opened anew; read_limit keeps its value.
void clear_memory_files(MemoryFiles& m) {
  const Hold hold(m.lock);
  m.names.clear();
  m.nodes.clear();
  m.open.clear();
}

bool put_memory_file(MemoryFiles& m, std::string_view path, std::string_view bytes) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  // The error is tested first because an empty path ends in ENOENT, and back() must not be called
  // on it.
  if (f.error != 0 || path.back() == '/') return false;
  if (f.node < 0) {
    make_node(m, f.path, Kind::file, bytes);
    return true;
  }
  MemoryNode& n = m.nodes[static_cast<std::size_t>(f.node)];
  if (n.kind != Kind::file) return false;
  // The node stays the same, so the file keeps its identity and descriptors open on it see the new
  // content at their old positions.
  n.bytes.assign(bytes.data(), bytes.size());
  return true;
}

bool put_memory_folder(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  // Not followed, so that a link already at this name counts as taken even when its target is
  // missing.
  const Found f = resolve(m, path, false);
  if (f.error != 0 || f.node >= 0) return false;
  make_node(m, f.path, Kind::folder, {});
  return true;
}

bool put_memory_link(MemoryFiles& m, std::string_view path, std::string_view target) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, false);
  // The target is not looked up, so a link may dangle. It may not be empty, since resolve reads
  // its first character.
  if (f.error != 0 || f.node >= 0 || target.empty() || path.back() == '/') return false;
  make_node(m, f.path, Kind::link, target);
  return true;
}

const std::string* memory_file(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  if (f.node < 0 || m.nodes[static_cast<std::size_t>(f.node)].kind != Kind::file) return nullptr;
  return &m.nodes[static_cast<std::size_t>(f.node)].bytes;
}

namespace {

// The names directly in the folder whose key is `key`, in name order.
std::vector<std::string> names_in(const MemoryFiles& m, const std::string& key) {
  const std::string prefix = key.empty() ? "" : joined(key, "");
  std::vector<std::string> names;
  // The map is sorted, so the names that begin with the prefix stand together and the loop can
  // stop at the first that does not. For key "a" with "a/b", "a/b/c" and "a/d", the result is "b"
  // and "d"; "a/b/c" is passed over for the "/" in its rest.
  for (auto it = m.names.lower_bound(prefix); it != m.names.end(); ++it) {
    const std::string& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    // Leaves out the folder itself, and the root when the working folder is listed, as the empty
    // prefix matches "/" too.
    if (name.size() == prefix.size() || name == "/") continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

}  // namespace

std::vector<std::string> memory_names(MemoryFiles& m, std::string_view folder) {
  const Hold hold(m.lock);
  ensure_roots(m);
  std::string key = folder.size() > 0 && folder[0] == '/' ? "/" : "";
  // The key comes from the text alone and links are not followed, so a name that is a link, a file
  // or nothing gives an empty list. memory_list follows links and reports errors.
  for (const std::string_view part : parts_of(folder)) key = part == ".." ? parent_of(key) : joined(key, part);
  return names_in(m, key);
}

FileId memory_identity(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  return f.node < 0 ? FileId{} : identity(f.node);
}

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
    // Made at f.path, not at `path`: for a dangling link that was followed, this is the name of
    // its target.
    node = make_node(m, f.path, Kind::file, {});
  } else if (for_writing && m.nodes[static_cast<std::size_t>(node)].kind == Kind::folder) {
    errno = EISDIR;
    return -1;
  }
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
  // The slot leads to the node and not to a name, so a file renamed or removed while open can
  // still be read, as on Linux.
  const MemoryNode& node = node_of(m, *o);
  if (node.kind == Kind::folder) {
    errno = EISDIR;
    return -1;
  }
  if (o->position >= node.bytes.size()) return 0;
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
  // Bytes past the written range stay: "abcdef" with "XY" written at 2 becomes "abXYef".
  std::memcpy(&bytes[at], p, n);
  o->position += n;
  return static_cast<long>(n);
}

int memory_close(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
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
  node_of(m, *o).bytes.clear();
  return 0;
}

long long memory_seek(MemoryFiles& m, int fd, std::uint64_t offset) {
  const Hold hold(m.lock);
  MemoryOpen* o = open_of(m, fd);
  if (o == nullptr) return -1;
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
  // Both descriptors share the node, so bytes written through one are seen by the other, while
  // their positions move apart.
  return open_node(m, o->node, false);
}

FileId memory_identity_of_fd(MemoryFiles& m, int fd) {
  const Hold hold(m.lock);
  const MemoryOpen* o = open_of(m, fd);
  return o == nullptr ? FileId{} : identity(o->node);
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
  return o == nullptr ? 0 : node_of(m, *o).bytes.size();
}

bool memory_make_folders(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  if (path.empty()) return false;
  // Each folder on the way, from the top down: made where it is missing.
  std::string so_far = path[0] == '/' ? "/" : "";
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

namespace {

// errno set, -1 returned: the shape of every failed call.
int failed(int err) {
  errno = err;
  return -1;
}

// Callers test this before take_out, because the map must never lose its roots.
bool is_root(const std::string& key) { return key.empty() || key == "/"; }

// Whether `key` is `folder` or lies beneath it.
bool within(const std::string& key, const std::string& folder) {
  if (key == folder) return true;
  // The "/" at the end keeps neighbours apart: "ab" is not within "a", but "a/b" is. An empty
  // folder would give an empty prefix that matches every key, hence the test below.
  const std::string prefix = joined(folder, "");
  return !folder.empty() && key.compare(0, prefix.size(), prefix) == 0;
}

// Takes the name `key` and every name beneath it out of the set, with their
// nodes, the names beneath relative to `key` ("" for key itself).
std::vector<std::pair<std::string, int>> take_out(MemoryFiles& m, const std::string& key) {
  std::vector<std::pair<std::string, int>> taken;
  const auto it = m.names.find(key);
  if (it == m.names.end()) return taken;
  taken.emplace_back("", it->second);
  m.names.erase(it);
  const std::string prefix = joined(key, "");
  // A search of its own, not a step on from `key`, because other names can sort in between: "a-b"
  // comes after "a" and before "a/b". Taking out "a" with "a/b/c" beneath gives "", "b" and "b/c".
  for (auto at = m.names.lower_bound(prefix); at != m.names.end() && at->first.compare(0, prefix.size(), prefix) == 0;) {
    taken.emplace_back(at->first.substr(prefix.size()), at->second);
    at = m.names.erase(at);
  }
  return taken;
}

void put_back(MemoryFiles& m, const std::string& key, const std::vector<std::pair<std::string, int>>& taken) {
  // emplace does not overwrite, so whatever stood at these names must have been taken out first.
  for (const auto& [rest, node] : taken) m.names.emplace(rest.empty() ? key : joined(key, rest), node);
}

}  // namespace

int memory_stat(MemoryFiles& m, std::string_view path, bool follow, MemoryNode::Kind& kind, FileId& id) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, follow);
  if (f.error != 0) return failed(f.error);
  if (f.node < 0) return failed(ENOENT);
  // Both results are written on success only; after a failure the caller's values are as before.
  kind = m.nodes[static_cast<std::size_t>(f.node)].kind;
  id = identity(f.node);
  return 0;
}

int memory_list(MemoryFiles& m, std::string_view path, std::vector<std::string>& names) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  if (f.error != 0) return failed(f.error);
  if (f.node < 0) return failed(ENOENT);
  if (m.nodes[static_cast<std::size_t>(f.node)].kind != Kind::folder) return failed(ENOTDIR);
  // f.path has its links followed, so listing a link to a folder looks beneath the folder's own
  // key, where its names are.
  names = names_in(m, f.path);
  return 0;
}

int memory_mkdir(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  // Not followed, so a dangling link gives EEXIST instead of a folder made at its target.
  const Found f = resolve(m, path, false);
  if (f.error != 0) return failed(f.error);
  if (f.node >= 0) return failed(EEXIST);
  make_node(m, f.path, Kind::folder, {});
  return 0;
}

int memory_rename(MemoryFiles& m, std::string_view from, std::string_view to, MemoryRename how) {
  const Hold hold(m.lock);
  // 1. Both names, their last parts not followed; the one renamed is there.
  const Found a = resolve(m, from, false);
  if (a.error != 0) return failed(a.error);
  if (a.node < 0) return failed(ENOENT);
  const Found b = resolve(m, to, false);
  if (b.error != 0) return failed(b.error);
  if (is_root(a.path) || is_root(b.path)) return failed(EBUSY);
  const Kind ka = m.nodes[static_cast<std::size_t>(a.node)].kind;
  // 2. What may stand at the new name.
  if (b.node >= 0 && a.path == b.path) return 0;  // the same name: nothing to do
  if (how == MemoryRename::exchange) {
    if (b.node < 0) return failed(ENOENT);
    // If one lay beneath the other, taking out the first would carry the second away with it.
    if (within(a.path, b.path) || within(b.path, a.path)) return failed(EINVAL);
    // Both trees are out of the map before either goes back, or names at one place would block
    // those arriving. With "a/x" beneath folder "a" and a file "b", the result is a file "a" and a
    // folder "b" holding "b/x".
    const auto ta = take_out(m, a.path);
    const auto tb = take_out(m, b.path);
    put_back(m, b.path, ta);
    put_back(m, a.path, tb);
    return 0;
  }
  // The keys compared have the links above the last part followed, so moving "a" to "l/b", with l
  // a link to "a", is caught as well as moving it to "a/b".
  if (ka == Kind::folder && within(b.path, a.path)) return failed(EINVAL);
  if (b.node >= 0) {
    if (how == MemoryRename::no_replace) return failed(EEXIST);
    const Kind kb = m.nodes[static_cast<std::size_t>(b.node)].kind;
    if (ka == Kind::folder && kb != Kind::folder) return failed(ENOTDIR);
    if (ka != Kind::folder && kb == Kind::folder) return failed(EISDIR);
    if (kb == Kind::folder && !names_in(m, b.path).empty()) return failed(ENOTEMPTY);
    // Makes room for the put_back below. The node replaced stays in m.nodes, so descriptors open
    // on it go on working.
    take_out(m, b.path);
  }
  // 3. The name, and everything beneath it, moved.
  put_back(m, b.path, take_out(m, a.path));
  return 0;
}

void memory_remove_all(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, false);
  // "." and ".." from the working folder resolve to a root and so remove nothing.
  if (f.error != 0 || f.node < 0 || is_root(f.path)) return;
  take_out(m, f.path);
}

int memory_real_path(MemoryFiles& m, std::string_view path, std::string& real) {
  const Hold hold(m.lock);
  ensure_roots(m);
  const std::vector<std::string_view> parts = parts_of(path);
  // 1. The parts from the first on, as long as each leads to something
  //    (through its links); a name that cannot be looked at ends it all.
  real = !path.empty() && path[0] == '/' ? "/" : "";
  // `start` keeps the name as given, links and ".." included, and is resolved afresh at each step,
  // while `real` holds the last answer. With l a link to "d" and no "d/x", "l/x" gives "d" first,
  // then stops, and the rest makes it "d/x".
  std::string start = real;
  std::size_t k = 0;
  for (; k < parts.size(); ++k) {
    start = joined(start, parts[k]);
    const Found f = resolve(m, start, true);
    if (f.error != 0 && f.error != ENOENT && f.error != ENOTDIR) return failed(f.error);
    // f.path is not taken here: for a dangling link it is the missing target, while the result
    // must end in the link's own name.
    if (f.node < 0) break;
    real = f.path;
  }
  // 2. The rest as it stands.
  for (; k < parts.size(); ++k) real = parts[k] == ".." ? parent_of(real) : joined(real, parts[k]);
  if (real.empty()) real = ".";
  return 0;
}

}  // namespace velmaro
