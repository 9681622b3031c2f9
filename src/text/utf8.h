// UTF-8, by one rule for the whole program: the Unicode Standard's table of
// well-formed byte sequences (no overlong forms, no surrogates, nothing above
// U+10FFFF), which is also the rule the system applies to a path on Windows.
// The table reader decides a table's encoding by it, the summary files clean
// their texts by it, and the console summary counts a name's characters by it.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmaro {

// The length of the well-formed character that begins at s[i], or 0 when
// it is ill-formed; then `subpart` is the length of its maximal subpart (at
// least 1). The ranges of the second byte by first byte:
//   first   second  length
//   00..7F  -       1
//   C2..DF  80..BF  2
//   E0      A0..BF  3     E1..EC, EE..EF  80..BF  3     ED  80..9F  3
//   F0      90..BF  4     F1..F3          80..BF  4     F4  80..8F  4
// and every byte after the second is 80..BF.
//   "\xC2\xB5" -> 2    "\xE2\x82" -> 0, subpart 2    "\xED\xA0\x80" -> 0, subpart 1
std::size_t utf8_char(std::string_view s, std::size_t i, std::size_t& subpart);

// Whether all the bytes are well-formed UTF-8 (runs of ASCII are passed over
// eight bytes at a time; utf8_char decides every other character).
//   "Cu" -> true    "\xF0\x9F\x98\x80" -> true    "\xC0\xAF" -> false
bool is_utf8(std::string_view bytes);

// Whether a byte continues a character (10xxxxxx) rather than begins one.
constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace velmaro
