#include "platform/fpenv.h"

#include <cstdio>

namespace velmaro {

void write_fp_note() {
  // The flags in the order the note names them; inexact is never named.
  struct Named {
    unsigned flag;
    const char* text;
  };
  static constexpr Named names[] = {
      {fp_invalid, " IEEE_INVALID_FLAG"},     {fp_divbyzero, " IEEE_DIVIDE_BY_ZERO"},
      {fp_overflow, " IEEE_OVERFLOW_FLAG"},   {fp_underflow, " IEEE_UNDERFLOW_FLAG"},
      {fp_denormal, " IEEE_DENORMAL"},
  };
  const unsigned raised = fp_flags();
  if ((raised & (fp_all & ~fp_inexact)) == 0) return;
  std::fputs("Note: The following floating-point exceptions are signalling:", stderr);
  for (const Named& n : names)
    if (raised & n.flag) std::fputs(n.text, stderr);
  std::fputs("\r\n", stderr);
  std::fflush(stderr);
}

}  // namespace velmaro
