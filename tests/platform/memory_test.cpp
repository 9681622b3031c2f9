#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>

#include <fstream>
#include <sstream>
#include <string>
#endif

namespace velmaro {
namespace {

#if defined(__linux__)
// Whether the system keeps the large-page advice on the memory at p: the
// VmFlags of its mapping in /proc/self/smaps hold "hg".
bool advised_at(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
      inside = lo <= at && at < hi;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return false;
}

// The advice goes to the whole large pages within the range, and to nothing
// outside them; it changes how pages are backed, never what they hold.
TEST(PreferLargePages, AdvisesTheWholeLargePagesOfTheRangeOnly) {
  constexpr std::size_t large = std::size_t{1} << 21;
  const std::size_t size = 8 * large;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  // Large pages 0 .. 5 from an aligned start; the last two for the probe.
  auto* base = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(mapped) + large - 1) & ~(large - 1));
  std::uint8_t* probe = base + 5 * large;
  if (madvise(probe, large, MADV_HUGEPAGE) != 0 || !advised_at(probe)) {
    munmap(mapped, size);
    GTEST_SKIP() << "the system keeps no large-page advice here";
  }
  for (std::size_t i = 0; i < 5 * large; i += 4096) base[i] = static_cast<std::uint8_t>(i >> 12);
  // Less than a large page, and a range that holds none whole: no advice.
  prefer_large_pages(base + 100, 4000);
  prefer_large_pages(base + 1, large);
  prefer_large_pages(base, 0);
  EXPECT_FALSE(advised_at(base));
  EXPECT_FALSE(advised_at(base + large));
  // From inside page 1 to inside page 4: pages 2 and 3 only.
  prefer_large_pages(base + large + 12345, 3 * large);
  EXPECT_FALSE(advised_at(base + large + 12345));
  EXPECT_TRUE(advised_at(base + 2 * large));
  EXPECT_TRUE(advised_at(base + 4 * large - 1));
  EXPECT_FALSE(advised_at(base + 4 * large));
  for (std::size_t i = 0; i < 5 * large; i += 4096) {
    ASSERT_EQ(base[i], static_cast<std::uint8_t>(i >> 12)) << i;
    base[i + 1] = 7;
  }
  munmap(mapped, size);
}
#endif

// Only the whole pages inside the range are given back: the bytes before
// its first page boundary and after its last one keep their content, and
// every page takes new content afterwards.
TEST(ReleasePages, KeepsWhatLiesOutsideItsWholePages) {
  alignas(4096) static std::uint8_t table[64 << 12];
  const struct {
    std::size_t start, size;
  } ranges[] = {{100, 20 << 12}, {4096, 4096}, {5000, 3000}, {0, 0}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.start);
    for (std::size_t i = 0; i < sizeof table; ++i) table[i] = static_cast<std::uint8_t>(i % 251 + 1);
    release_pages(table + r.start, r.size);
    const std::size_t first = (r.start + 4095) / 4096 * 4096;
    const std::size_t last = (r.start + r.size) / 4096 * 4096;
    for (std::size_t i = 0; i < sizeof table; ++i) {
      if (i < first || i >= last || last <= first) {
        ASSERT_EQ(table[i], static_cast<std::uint8_t>(i % 251 + 1)) << i;
      }
    }
    for (std::size_t i = 0; i < sizeof table; i += 512) table[i] = 9;
    for (std::size_t i = 0; i < sizeof table; i += 512) ASSERT_EQ(table[i], 9) << i;
  }
}

}  // namespace
}  // namespace velmaro
