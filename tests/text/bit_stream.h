// A fixed, repeatable stream of 32-bit patterns for the text layer's
// random tests (xorshift32).
#pragma once

#include <cstdint>

namespace velmaro {

struct Bits {
  std::uint32_t s = 2463534242u;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

}  // namespace velmaro
