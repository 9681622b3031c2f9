#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace velmaro {
namespace {

// The advice changes how pages are backed, never what they hold: ranges of
// any start and size, including none and less than a large page, keep
// their content and stay writable.
TEST(PreferLargePages, KeepsContentForAnyRange) {
  static std::uint8_t table[5 << 20];
  for (std::size_t i = 0; i < sizeof table; i += 4096) table[i] = static_cast<std::uint8_t>(i >> 12);
  const struct {
    std::size_t start, size;
  } ranges[] = {{0, sizeof table}, {1, 0}, {4095, 100}, {12345, 3 << 20}, {0, 1}};
  for (const auto& r : ranges) prefer_large_pages(table + r.start, r.size);
  for (std::size_t i = 0; i < sizeof table; i += 4096) {
    ASSERT_EQ(table[i], static_cast<std::uint8_t>(i >> 12)) << i;
    table[i + 1] = 7;
  }
}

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
