// What the parts of the files in memory (platform/memory_files.h) share:
// the names of the set and the walk of a name. Only platform/memory_*.cpp
// use them; every call takes the set's lock before it uses them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_files.h"

namespace velmaro {

// The two folders every set has: the working folder and the root.
void ensure_roots(MemoryFiles& m);
// A name in a folder: "a" and "b" -> "a/b"; "" and "b" -> "b".
std::string joined(const std::string& folder, std::string_view part);
// The folder of a name: "a/b" -> "a"; "a" -> ""; "/a" -> "/".
std::string parent_of(const std::string& path);
// The parts of a name, "." and empty parts passed over.
std::vector<std::string_view> parts_of(std::string_view path);

// What a name leads to: the node there (-1: nothing, where a file could be
// made), the name with its links followed, or the errno that stops it
// before its last part.
struct Found {
  int node = -1;
  std::string path;
  int error = 0;
};

// Walks the name part by part from the working folder (or the root): every
// part but the last must be a folder, or a link to one; the last is
// followed when it is a link and `follow` says so.
Found resolve(MemoryFiles& m, std::string_view name, bool follow, int depth = 0);

// Makes a node of `kind` holding `bytes` under the name `path`.
int make_node(MemoryFiles& m, const std::string& path, MemoryNode::Kind kind, std::string_view bytes);
// The identity the I/O layer sees for a node.
FileId node_identity(int node);
// The names directly in the folder whose key is `key`, in name order.
std::vector<std::string> names_in(const MemoryFiles& m, const std::string& key);

}  // namespace velmaro
