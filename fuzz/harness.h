// What every fuzz target shares: its checks, float bits, and a console
// that writes nowhere.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmaro::fuzz {

// Stops the run with a message; libFuzzer and the replay both report the
// input that got here.
[[noreturn]] inline void broken(const char* what) {
  std::fputs("fuzz invariant broken: ", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

inline std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline float from_bits(std::uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The same float, NaN matching any NaN.
inline bool same_float(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return bits(a) == bits(b);
}

// The program's console output goes to standard output at every line end:
// send it to /dev/null, so that millions of runs print nothing.
inline void quiet_standard_output() {
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0 || ::dup2(fd, 1) < 0) broken("cannot send standard output to /dev/null");
  ::close(fd);
}

}  // namespace velmaro::fuzz
