// The output folder that files opened by a relative name are placed in, the
// names as the system takes them and as messages show them, and the
// folders the command line names in UTF-8.
#include "platform/paths.h"

#include <string>

#include "platform/fail.h"
#include "platform/syscalls.h"

#ifdef _WIN32
// Only the code page conversions: the GDI headers would turn TextOut into a
// macro, and min and max must stay the standard library's.
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace velmaro {

namespace {

// The run's files in use. Process-wide, one pointer: open_in and open_out
// are called deep in the analysis, which does not carry the run; only one
// run at a time uses the file layer, on the main thread.
RunFiles* in_use = nullptr;
// The files while no run has put its own in use.
const RunFiles none;

bool is_absolute(const char* name) {
#ifdef _WIN32
  return name[0] == '\\' || name[0] == '/' || (name[0] != '\0' && name[1] == ':');
#else
  return name[0] == '/';
#endif
}

}  // namespace

FilesInUse::FilesInUse(RunFiles& files) : before_(in_use) { in_use = &files; }
FilesInUse::~FilesInUse() { in_use = before_; }

const RunFiles& files_in_use() { return in_use != nullptr ? *in_use : none; }

bool in_folder(const char* name) {
  return !files_in_use().output_folder.empty() && name[0] != '\0' && !is_absolute(name);
}

#ifdef _WIN32
std::wstring wide_of(std::string_view text, unsigned code_page) {
  const DWORD strict = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int len = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(code_page, strict, text.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, strict, text.data(), len, &w[0], n);
  return w;
}

std::wstring placed(const char* name) {
  std::wstring path = files_in_use().output_folder_wide;
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + wide_of(name, CP_ACP);
}
#else
std::string placed(const char* name) {
  std::string path = files_in_use().output_folder;
  if (path.back() != '/') path += '/';
  return path + name;
}
#endif

std::string shown_path(std::string_view name) {
  const std::string text(name);
  if (!in_folder(text.c_str())) return text;
  std::string path = files_in_use().output_folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + text;
}

std::string memory_path(const char* name) {
  if (!in_folder(name)) return name;
  std::string path = files_in_use().output_folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}

SysName sys_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) fail(IoError::nul_in_name, name);
  if (name.size() > static_cast<std::size_t>(name_capacity)) fail(IoError::open_failed, name);
  SysName s;
  std::memcpy(s.text, name.data(), name.size());
  s.text[name.size()] = '\0';
  return s;
}

void set_output_folder(RunFiles& files, std::string_view folder) {
  if (folder.find('\0') != std::string_view::npos) fail(IoError::nul_in_name, folder);
#ifdef _WIN32
  files.output_folder_wide = wide_of(folder, CP_UTF8);
  if (files.output_folder_wide.empty() && !folder.empty()) fail(IoError::open_failed, folder);
#endif
  files.output_folder = std::string(folder);
}

bool make_folder(std::string_view folder) {
  if (folder.empty() || folder.find('\0') != std::string_view::npos) return false;
  return sys_make_folders(folder);
}

}  // namespace velmaro
