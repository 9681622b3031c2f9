// A digest of bytes, for telling whether bytes read back from a file are
// the bytes the program wrote there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmaro {

// 128 bits of XXH3 (the xxHash library) of a run of bytes. Two runs of
// bytes that differ give the same digest with a chance of about 2^-128: a
// run that finds a block of a work file with the digest of the block it
// wrote takes the block as written.
struct Digest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

inline bool operator==(const Digest& a, const Digest& b) { return a.low == b.low && a.high == b.high; }
inline bool operator!=(const Digest& a, const Digest& b) { return !(a == b); }

// The digest of the n bytes at p.
Digest digest_of(const char* p, std::size_t n);

}  // namespace velmaro
