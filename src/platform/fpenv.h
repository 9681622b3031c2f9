// The floating-point environment: the sticky exception flags of the SSE unit.
//
// Only the SSE flags count (the x87 status word is never read): in the 32-bit
// build a float returned from a function passes through the x87 registers,
// which set a denormal flag of their own where no computation had one.
#pragma once

#include <xmmintrin.h>

namespace velmaro {

// Flag bits, laid out as in MXCSR.
constexpr unsigned fp_invalid = 0x01;
constexpr unsigned fp_denormal = 0x02;
constexpr unsigned fp_divbyzero = 0x04;
constexpr unsigned fp_overflow = 0x08;
constexpr unsigned fp_underflow = 0x10;
constexpr unsigned fp_inexact = 0x20;

constexpr unsigned fp_all = 0x3f;

inline unsigned fp_flags() { return _mm_getcsr() & fp_all; }
inline void fp_clear() { _mm_setcsr(_mm_getcsr() & ~fp_all); }
// Puts the flags back to a state read earlier with fp_flags().
inline void fp_restore(unsigned flags) { _mm_setcsr((_mm_getcsr() & ~fp_all) | (flags & fp_all)); }

// Raise one flag through a real single-precision operation.
void raise_invalid();
void raise_divbyzero();
void raise_overflow();
void raise_underflow();

// Writes the note on the raised flags to standard error, if any is raised.
void write_fp_note();

}  // namespace velmaro
