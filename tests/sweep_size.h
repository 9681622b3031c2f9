// How much of the long random sweeps a build runs. The native build runs all
// of each; the builds that run many times slower (the sanitizers, and the
// programs for other systems under qemu-i386 and wine) run one case in
// VELMARO_SWEEP_PART of the random ones, as tests/CMakeLists.txt sets it,
// with the same code, so that their suites stay short. The fixed cases of a
// sweep (bounds, special values) always run whole.
#pragma once

#ifndef VELMARO_SWEEP_PART
#define VELMARO_SWEEP_PART 1
#endif

namespace velmaro {

// n random cases, or their part in a slower build (one at least).
//   native: swept(4000000) == 4000000    VELMARO_SWEEP_PART 8: 500000
constexpr int swept(int n) { return n / VELMARO_SWEEP_PART > 0 ? n / VELMARO_SWEEP_PART : 1; }

}  // namespace velmaro
