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

// Writes the note on the raised flags to standard error, if any is raised.
void write_fp_note();

}  // namespace velmaro
