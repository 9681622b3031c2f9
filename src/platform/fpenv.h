// The floating-point environment: the sticky exception flags of the SSE unit.
//
// Only the SSE flags count (the x87 status word is never read): in the 32-bit
// build a float returned from a function passes through the x87 registers,
// which set a denormal flag of their own where no computation had one.
#pragma once

#if !defined(__wasm__)
#include <xmmintrin.h>
#endif

namespace velmaro {

// Flag bits, laid out as in MXCSR.
constexpr unsigned fp_invalid = 0x01;
constexpr unsigned fp_denormal = 0x02;
constexpr unsigned fp_divbyzero = 0x04;
constexpr unsigned fp_overflow = 0x08;
constexpr unsigned fp_underflow = 0x10;
constexpr unsigned fp_inexact = 0x20;

constexpr unsigned fp_all = 0x3f;

#if !defined(__wasm__)
inline unsigned fp_flags() { return _mm_getcsr() & fp_all; }
inline void fp_clear() { _mm_setcsr(_mm_getcsr() & ~fp_all); }
// Puts the flags back to a state read earlier with fp_flags().
inline void fp_restore(unsigned flags) { _mm_setcsr((_mm_getcsr() & ~fp_all) | (flags & fp_all)); }
// The machine raises the denormal-operand flag itself.
inline void soft_denormal_operand(float) {}
#else
// WebAssembly has no flags: there they are kept in software
// (platform/fpenv_wasi.cpp), raised by the calls below only, so an operation
// of the machine's own raises none.
unsigned fp_flags();
void fp_clear();
void fp_restore(unsigned flags);
// Raises the denormal-operand flag for a subnormal value, as the machine of
// the other builds does where an operation meets one.
void soft_denormal_operand(float x);
#endif

// Raise one flag through a real single-precision operation.
void raise_invalid();
void raise_divbyzero();
void raise_overflow();
void raise_underflow();

// Keeps the floating-point flags of its scope: when it ends, by a return or
// an exception, the flags are put back as they were when it began, and then
// the overflow and underflow flags in `raise` are raised (a conversion that
// found its text out of range says so as the machine's own would). Used
// where a step computes something whose flags the note at a stop must not
// name: converting numbers to and from text, the intervals, the bootstrap.
//   { FlagKeeper keep; std::to_chars(...); }    the flags as before
//   { FlagKeeper keep; keep.raise = fp_overflow; }  before, and overflow
class FlagKeeper {
 public:
  FlagKeeper() = default;
  FlagKeeper(const FlagKeeper&) = delete;
  FlagKeeper& operator=(const FlagKeeper&) = delete;
  ~FlagKeeper() {
    // Written back only where changed: setting the control word costs more
    // than reading it.
    if (fp_flags() != saved_) fp_restore(saved_);
    if ((raise & fp_overflow) != 0) raise_overflow();
    if ((raise & fp_underflow) != 0) raise_underflow();
  }
  unsigned raise = 0;

 private:
  unsigned saved_ = fp_flags();
};

// Runs f with the flags cleared and gives the flags it raised, kept apart:
// the caller's flags are as they were before. fp_add gives them back later
// (a step done ahead whose flags count only once it is taken).
//   const unsigned raised = flags_of([&] { take_logarithms(...); });
template <class F>
unsigned flags_of(F&& f) {
  const FlagKeeper keep;
  fp_clear();
  f();
  return fp_flags();
}

// Raises the flags in `raised` beside those already raised.
inline void fp_add(unsigned raised) { fp_restore(fp_flags() | raised); }

// Writes the note on the raised flags to standard error, if any is raised.
void write_fp_note();

}  // namespace velmaro
