/*
 * Judges one character from its first byte and the second-byte range that byte allows; the
 * whole-text check skips ASCII and leaves the rest to that judgement, stopping at the first
 * failure.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace velmaro {

std::size_t utf8_char(std::string_view s, std::size_t i, std::size_t& subpart) {
  const unsigned char b0 = static_cast<unsigned char>(s[i]);
  subpart = 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3;
  else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4;
  else return 0;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) return 0;
    // Only the second byte has a narrowed range: E0 80 fails at k = 1 with subpart still 1.
    lo = 0x80;
    hi = 0xBF;
    subpart = k + 1;
  }
  return len;
}

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII, eight bytes at a time.
    while (s.size() - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    // The ASCII loop may have used up the text, and utf8_char reads s[i] without a bounds check.
    if (i == s.size()) break;
    std::size_t subpart = 1;
    const std::size_t len = utf8_char(s, i, subpart);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace velmaro
