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

#include "platform/bits.h"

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

using velmaro::bits_of;
using velmaro::from_bits;

// The same float, NaN matching any NaN.
inline bool same_float(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return bits_of(a) == bits_of(b);
}

// The program's console output goes to standard output at every line end:
// send it to /dev/null, so that millions of runs print nothing.
inline void quiet_standard_output() {
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0 || ::dup2(fd, 1) < 0) broken("cannot send standard output to /dev/null");
  ::close(fd);
}

}  // namespace velmaro::fuzz
