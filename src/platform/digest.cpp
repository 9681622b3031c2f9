#include "platform/digest.h"

// The library's functions inlined into this file alone: nothing else of the
// program sees its header.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace velmaro {

Digest digest_of(const char* p, std::size_t n) {
  const XXH128_hash_t h = XXH3_128bits(p, n);
  return {h.low64, h.high64};
}

}  // namespace velmaro
