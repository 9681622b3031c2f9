// The system's own calls on folders, for platform/folders.cpp and the I/O
// layer: through std::filesystem and the system's API natively
// (folders_os.cpp), through the POSIX calls of the WASI C library in
// WebAssembly (folders_os_wasi.cpp), which has no std::filesystem.
// Each gives the system's errno value where it fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace velmaro {

// A folder separator of the system ('/', and '\\' on Windows).
bool is_separator(char c);
// The path without separators at its end ("out/" -> "out"; "/" stays).
std::string_view trimmed(std::string_view path);

// What stands at a name, as the calls below tell it.
enum class Kind { none, file, folder, link, other };

int os_mkdir(std::string_view path);
int os_rename(std::string_view from, std::string_view to);
// Exchanges two names at once where the system can (Linux: renameat2).
bool os_exchange(std::string_view a, std::string_view b, int& err);
// Renames to a name that must not exist (nor be an empty folder).
bool os_rename_new(std::string_view from, std::string_view to, int& err);
long process_id();

// What a name is (with `follow` false a link itself, and then its identity
// in `id`; none with the reason in `err`), the names in a folder (0, or the
// reason), the removal of a folder and all it holds, the name with its
// links followed, and a folder made with every folder above it.
Kind os_kind(std::string_view path, bool follow, FileId& id, int& err);
int os_list(std::string_view path, std::vector<std::string>& names);
void os_remove_all(std::string_view path);
bool os_real_path(std::string_view path, std::string& real);
bool os_make_folders(std::string_view folder);

}  // namespace velmaro
