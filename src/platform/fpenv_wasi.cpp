// The floating-point flags in software, for WebAssembly, whose machine keeps
// none: a word with the bits of platform/fpenv.h, one for the one thread.
// The program's own checks raise them (the logarithm of zero, of a value
// below zero or of a subnormal value, a number read or written out of
// range); what native code learns from the machine alone elsewhere (an
// operation that overflows, underflows or meets a subnormal operand in the
// analyses) is not seen here.
#include "platform/fpenv.h"

#include <cmath>

namespace velmaro {

namespace {
// The process's flags: the module has one thread.
unsigned flags = 0;
}  // namespace

unsigned fp_flags() { return flags; }
void fp_clear() { flags = 0; }
void fp_restore(unsigned raised) { flags = raised & fp_all; }
void soft_denormal_operand(float x) {
  if (std::fpclassify(x) == FP_SUBNORMAL) flags |= fp_denormal;
}

// Each with the inexact flag that the operation raises on the machine.
void raise_invalid() { flags |= fp_invalid; }
void raise_divbyzero() { flags |= fp_divbyzero; }
void raise_overflow() { flags |= fp_overflow | fp_inexact; }
void raise_underflow() { flags |= fp_underflow | fp_inexact; }

}  // namespace velmaro
