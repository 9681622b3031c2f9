#include "platform/fpenv.h"

#include <cfloat>
#include <cstdio>

namespace velmaro {

namespace {

// Operands kept in memory so that every operation below really runs; each
// thread stores its results in a place of its own.
volatile float zero_f = 0.0f;
volatile float one_f = 1.0f;
volatile float big_f = FLT_MAX;
volatile float small_f = FLT_MIN;
thread_local volatile float sink_f = 0.0f;

}  // namespace

void raise_invalid() { sink_f = zero_f / zero_f; }
void raise_divbyzero() { sink_f = one_f / zero_f; }
void raise_overflow() { sink_f = big_f * big_f; }
void raise_underflow() { sink_f = small_f * small_f; }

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
