// The set of files in memory: the switch that routes the I/O layer to it,
// the files, folders and links put in and taken, and the walk of a name
// through its folders and links, which every call on the set takes.
#include "platform/memory_tree.h"

#include <cerrno>
#include <utility>

namespace velmaro {

namespace {

using Kind = MemoryNode::Kind;
using Hold = LockGuard;

// The files in memory in use. Process-wide: they stand in for the disk for
// every run of the process, switched between runs, never during one.
MemoryFiles* switched_on = nullptr;

// The system's limits: a part of a name, and the links followed in one
// name (Linux's NAME_MAX and its bound on nested links).
constexpr std::size_t max_part = 255;
constexpr int max_links = 40;
// The device of every memory file: one that no disk has.
constexpr std::uint64_t memory_device = ~std::uint64_t{0};

}  // namespace

// The two folders every set has: the working folder and the root.
void ensure_roots(MemoryFiles& m) {
  if (!m.names.empty()) return;
  for (const char* root : {"", "/"}) {
    m.names.emplace(root, static_cast<int>(m.nodes.size()));
    m.nodes.push_back({Kind::folder, {}});
  }
}

std::string joined(const std::string& folder, std::string_view part) {
  if (folder.empty()) return std::string(part);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += part;
  return path;
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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

// Walks the name part by part from the working folder (or the root): every
// part but the last must be a folder, or a link to one; the last is
// followed when it is a link and `follow` says so.
Found resolve(MemoryFiles& m, std::string_view name, bool follow, int depth) {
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
  int node = m.names.find(here)->second;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    if (parts[k] == "..") {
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
      std::string target = n.bytes[0] == '/' ? n.bytes : joined(here, n.bytes);
      for (std::size_t rest = k + 1; rest < parts.size(); ++rest) target = joined(target, parts[rest]);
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

int make_node(MemoryFiles& m, const std::string& path, Kind kind, std::string_view bytes) {
  const int node = static_cast<int>(m.nodes.size());
  m.nodes.push_back({kind, std::string(bytes)});
  m.names.emplace(path, node);
  return node;
}

FileId node_identity(int node) {
  FileId id;
  id.dev = memory_device;
  id.ino = static_cast<std::uint64_t>(node) + 1;
  id.valid = true;
  return id;
}

void use_memory_files(MemoryFiles* files) { switched_on = files; }
MemoryFiles* memory_files() { return switched_on; }

void clear_memory_files(MemoryFiles& m) {
  const Hold hold(m.lock);
  m.names.clear();
  m.nodes.clear();
  m.open.clear();
}

bool put_memory_file(MemoryFiles& m, std::string_view path, std::string_view bytes) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  if (f.error != 0 || path.back() == '/') return false;
  if (f.node < 0) {
    make_node(m, f.path, Kind::file, bytes);
    return true;
  }
  MemoryNode& n = m.nodes[static_cast<std::size_t>(f.node)];
  if (n.kind != Kind::file) return false;
  n.bytes.assign(bytes.data(), bytes.size());
  return true;
}

bool put_memory_folder(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, false);
  if (f.error != 0 || f.node >= 0) return false;
  make_node(m, f.path, Kind::folder, {});
  return true;
}

bool put_memory_link(MemoryFiles& m, std::string_view path, std::string_view target) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, false);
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

// The names directly in the folder whose key is `key`, in name order.
std::vector<std::string> names_in(const MemoryFiles& m, const std::string& key) {
  const std::string prefix = key.empty() ? "" : joined(key, "");
  std::vector<std::string> names;
  for (auto it = m.names.lower_bound(prefix); it != m.names.end(); ++it) {
    const std::string& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    if (name.size() == prefix.size() || name == "/") continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

std::vector<std::string> memory_names(MemoryFiles& m, std::string_view folder) {
  const Hold hold(m.lock);
  ensure_roots(m);
  std::string key = folder.size() > 0 && folder[0] == '/' ? "/" : "";
  for (const std::string_view part : parts_of(folder)) key = part == ".." ? parent_of(key) : joined(key, part);
  return names_in(m, key);
}

FileId memory_identity(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  return f.node < 0 ? FileId{} : node_identity(f.node);
}
}  // namespace velmaro
