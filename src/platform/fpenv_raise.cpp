#include <cfloat>

#include "platform/fpenv.h"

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

}  // namespace velmaro
