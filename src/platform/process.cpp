#include "platform/process.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdlib>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include <thread>

namespace velmaro {

std::string_view system_name() {
#ifdef _WIN32
  return "Windows";
#else
  return "Linux";
#endif
}

#ifdef _WIN32

namespace {

std::string utf8_of(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
  s.pop_back();  // the terminating NUL
  return s;
}

// The C library's answer to a call on a descriptor that is not open is a
// crash by default; here it is only the -1 the call then returns.
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {}

// Whether descriptor fd has a file, a device or a pipe behind it.
bool descriptor_open(int fd) {
  const _invalid_parameter_handler before = _set_invalid_parameter_handler(ignore_invalid_parameter);
  // -1: no such descriptor; -2: the descriptor has no stream behind it
  // (a program started without standard handles).
  const std::intptr_t handle = _get_osfhandle(fd);
  _set_invalid_parameter_handler(before);
  return handle != -1 && handle != -2;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(utf8_of(wide[i]));
  LocalFree(wide);
  return args;
}

unsigned console_process_count() {
  // The count is returned even when it exceeds the list's room.
  DWORD ids[4];
  return static_cast<unsigned>(GetConsoleProcessList(ids, 4));
}

unsigned usable_cores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0)
    for (; process != 0; process &= process - 1) ++count;
  if (count == 0) count = std::thread::hardware_concurrency();
  return count == 0 ? 1u : count;
}

bool open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (descriptor_open(fd)) continue;
    const int null_fd = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null_fd < 0) return false;
    const bool placed = null_fd == fd || _dup2(null_fd, fd) == 0;
    if (null_fd != fd) _close(null_fd);
    if (!placed) return false;
  }
  return true;
}

#else

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

unsigned console_process_count() { return 0; }

unsigned usable_cores() {
  unsigned count = 0;
#ifdef __linux__
  // The mask may be wider than cpu_set_t's 1024 processors: the kernel
  // refuses a set smaller than its own with EINVAL, so the set grows.
  for (int processors = 1024; processors <= (1 << 20) && count == 0; processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, set);
    const int got = sched_getaffinity(0, size, set);
    const int error = errno;
    if (got == 0) count = static_cast<unsigned>(CPU_COUNT_S(size, set));
    CPU_FREE(set);
    if (got != 0 && error != EINVAL) break;
  }
#endif
  if (count == 0) count = std::thread::hardware_concurrency();
  return count == 0 ? 1u : count;
}

bool open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, as the ones below it are open.
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd < 0) return false;
    const bool placed = null_fd == fd || dup2(null_fd, fd) == fd;
    if (null_fd != fd) ::close(null_fd);
    if (!placed) return false;
  }
  return true;
}

#endif

}  // namespace velmaro
