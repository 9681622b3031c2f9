// The calls on folders in memory, as the results folders make them: what a
// name is, a folder's names, mkdir, rename and exchange, removal, and the
// name with its links followed.
#include <cerrno>
#include <utility>

#include "platform/memory_tree.h"

namespace velmaro {

namespace {

using Kind = MemoryNode::Kind;
using Hold = LockGuard;

// errno set, -1 returned: the shape of every failed call.
int failed(int err) {
  errno = err;
  return -1;
}

bool is_root(const std::string& key) { return key.empty() || key == "/"; }

// Whether `key` is `folder` or lies beneath it.
bool within(const std::string& key, const std::string& folder) {
  if (key == folder) return true;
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
  for (auto at = m.names.lower_bound(prefix); at != m.names.end() && at->first.compare(0, prefix.size(), prefix) == 0;) {
    taken.emplace_back(at->first.substr(prefix.size()), at->second);
    at = m.names.erase(at);
  }
  return taken;
}

void put_back(MemoryFiles& m, const std::string& key, const std::vector<std::pair<std::string, int>>& taken) {
  for (const auto& [rest, node] : taken) m.names.emplace(rest.empty() ? key : joined(key, rest), node);
}

}  // namespace

int memory_stat(MemoryFiles& m, std::string_view path, bool follow, MemoryNode::Kind& kind, FileId& id) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, follow);
  if (f.error != 0) return failed(f.error);
  if (f.node < 0) return failed(ENOENT);
  kind = m.nodes[static_cast<std::size_t>(f.node)].kind;
  id = node_identity(f.node);
  return 0;
}

int memory_list(MemoryFiles& m, std::string_view path, std::vector<std::string>& names) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, true);
  if (f.error != 0) return failed(f.error);
  if (f.node < 0) return failed(ENOENT);
  if (m.nodes[static_cast<std::size_t>(f.node)].kind != Kind::folder) return failed(ENOTDIR);
  names = names_in(m, f.path);
  return 0;
}

int memory_mkdir(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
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
    if (within(a.path, b.path) || within(b.path, a.path)) return failed(EINVAL);
    const auto ta = take_out(m, a.path);
    const auto tb = take_out(m, b.path);
    put_back(m, b.path, ta);
    put_back(m, a.path, tb);
    return 0;
  }
  if (ka == Kind::folder && within(b.path, a.path)) return failed(EINVAL);
  if (b.node >= 0) {
    if (how == MemoryRename::no_replace) return failed(EEXIST);
    const Kind kb = m.nodes[static_cast<std::size_t>(b.node)].kind;
    if (ka == Kind::folder && kb != Kind::folder) return failed(ENOTDIR);
    if (ka != Kind::folder && kb == Kind::folder) return failed(EISDIR);
    if (kb == Kind::folder && !names_in(m, b.path).empty()) return failed(ENOTEMPTY);
    take_out(m, b.path);
  }
  // 3. The name, and everything beneath it, moved.
  put_back(m, b.path, take_out(m, a.path));
  return 0;
}

void memory_remove_all(MemoryFiles& m, std::string_view path) {
  const Hold hold(m.lock);
  const Found f = resolve(m, path, false);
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
  std::string start = real;
  std::size_t k = 0;
  for (; k < parts.size(); ++k) {
    start = joined(start, parts[k]);
    const Found f = resolve(m, start, true);
    if (f.error != 0 && f.error != ENOENT && f.error != ENOTDIR) return failed(f.error);
    if (f.node < 0) break;
    real = f.path;
  }
  // 2. The rest as it stands.
  for (; k < parts.size(); ++k) real = parts[k] == ".." ? parent_of(real) : joined(real, parts[k]);
  if (real.empty()) real = ".";
  return 0;
}

}  // namespace velmaro
