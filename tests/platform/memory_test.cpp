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

}  // namespace
}  // namespace velmaro
