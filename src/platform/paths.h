// The file layer's names: the output folder that files opened by a relative
// name are placed in (that of the run's files in use), a name as the system
// takes it, and a file's path as messages show it. Only the file layer's own
// parts (platform/files.h) use them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace velmaro {

// The run's files in use (FilesInUse); with none, files that stay in the
// working folder and no input table.
const RunFiles& files_in_use();

// Whether a name given to open_in or open_out goes into the output folder.
// An empty name stays empty, so that it fails to open as before.
bool in_folder(const char* name);

#ifdef _WIN32
// Text in a code page (CP_UTF8, CP_ACP) as UTF-16; empty when it is not
// valid there.
std::wstring wide_of(std::string_view text, unsigned code_page);
// The folder, in UTF-8, and the name, in the ANSI code page as _open takes
// it, joined.
std::wstring placed(const char* name);
#else
// The folder and the name joined.
std::string placed(const char* name);
#endif

// The path of a file as messages name it: in the output folder, the
// folder's path (UTF-8) and the name.
std::string shown_path(std::string_view name);
// The path of a file among the files in memory: as shown_path.
std::string memory_path(const char* name);

// A name as the system takes it: NUL-terminated, so a NUL inside it would
// silently cut it to another name.
struct SysName {
  char text[name_capacity + 1];
};
// Ends the run for a name with a NUL in it, or one too long to keep.
SysName sys_name(std::string_view name);

// Keeps the name a file was opened under, for messages (cut to
// name_capacity bytes).
template <class File>
void keep_name(File& f, std::string_view name) {
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(name_capacity));
  std::memcpy(f.name, name.data(), n);
  f.name_len = static_cast<int>(n);
}

}  // namespace velmaro
