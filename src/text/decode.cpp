/*
 * Turns a table's bytes into UTF-8 text and cuts that text into rows of fields. decode_text picks
 * the encoding from a leading mark, or else from whether the bytes are valid UTF-8, and yields a
 * view of the input or a converted copy. next_row then walks such text with a cursor that carries
 * position, line number and separator between calls, so the separator must be set before the first
 * row. Fields are views where no quote had to be removed from their middle, so the text must
 * outlive the rows.
 */
#include "text/decode.h"

#include <cstdint>
#include <cstring>

#include "text/utf8.h"

namespace velmaro {

namespace {

// The first byte's high bits give the length and each later byte carries six bits: 0x20AC becomes
// E2 82 AC. Surrogates are not checked here; the UTF-16 caller stops at unpaired ones.
void put_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252's bytes 80..9F; the five it leaves undefined are the C1
// controls of the same number, as Windows converts them.
constexpr std::uint16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// UTF-16 after its byte-order mark; false at an odd byte count or an
// unpaired surrogate, with the byte offset of the fault.
bool utf16_to_utf8(std::string_view b, bool little, std::string& out, std::size_t& bad_at) {
  // The last byte has no partner; nothing is converted in this case.
  if (b.size() % 2 != 0) {
    bad_at = b.size() - 1;
    return false;
  }
  out.reserve(b.size() / 2 + b.size() / 8);
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto lo = static_cast<unsigned char>(b[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(b[little ? i + 1 : i]);
    return static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 8);
  };
  for (std::size_t i = 0; i < b.size(); i += 2) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // At the end of the text 0 stands in for the missing unit and fails the range test below, so
      // a trailing high surrogate counts as unpaired.
      const std::uint32_t next = i + 2 < b.size() ? unit(i + 2) : 0;
      if (next < 0xDC00 || next > 0xDFFF) {
        bad_at = i;
        return false;
      }
      // Each half gives ten bits above 0x10000: D83D DE00 is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
      i += 2;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      bad_at = i;
      return false;
    }
    put_utf8(out, cp);
  }
  return true;
}

}  // namespace

std::string_view encoding_name(Encoding e) {
  switch (e) {
    case Encoding::utf8: return "UTF-8";
    case Encoding::utf8_bom: return "UTF-8 with BOM";
    case Encoding::utf16le: return "UTF-16LE";
    case Encoding::utf16be: return "UTF-16BE";
    case Encoding::windows1252: return "Windows-1252";
  }
  return "UTF-8";
}

void decode_text(std::string_view b, Decoded& out) {
  // Clears what an earlier call left; b must therefore not view out.owned.
  out = Decoded{};
  // 1. A byte-order mark names the encoding.
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
    out.encoding = Encoding::utf8_bom;
    b.remove_prefix(3);
  } else if (b.size() >= 2 && (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF")) {
    const bool little = b[0] == '\xFF';
    out.encoding = little ? Encoding::utf16le : Encoding::utf16be;
    std::size_t at = 0;
    if (!utf16_to_utf8(b.substr(2), little, out.owned, at)) {
      out.bad = true;
      // The offset was counted after the two-byte mark; adding 2 makes it an offset into the bytes
      // given.
      out.bad_offset = at + 2;
    }
    // The view points into this same object, so a copied Decoded would still view the original's
    // string. After a fault it holds what was converted before it.
    out.text = out.owned;
    return;
  }
  // 2. UTF-8 stays as it is; any other bytes are Windows-1252.
  if (is_utf8(b)) {
    out.text = b;
    return;
  }
  // Also reached after a UTF-8 mark when the bytes behind it are not UTF-8; the mark is already
  // gone and its encoding is replaced.
  out.encoding = Encoding::windows1252;
  out.owned.reserve(b.size() + b.size() / 8);
  for (const char ch : b) {
    // Without the cast, a signed char from 0x80 up would be negative and break the range tests and
    // the table index.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) out.owned += ch;
    else if (c < 0xA0) put_utf8(out.owned, cp1252_high[c - 0x80]);
    else put_utf8(out.owned, c);
  }
  out.text = out.owned;
}

std::string_view trim_blanks(std::string_view s) {
  std::size_t a = 0;
  std::size_t e = s.size();
  while (a < e && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (e > a && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(a, e - a);
}

// A row has at least one field: an empty line gives one empty, unquoted field. fields and quoted
// grow together, so their indexes match.
bool next_row(RowCursor& cur, Row& row) {
  row.fields.clear();
  row.quoted.clear();
  const std::string_view t = cur.text;
  std::size_t p = cur.pos;
  if (p >= t.size()) return false;
  row.line = cur.line;
  const char sep = cur.separator;
  for (;;) {
    // 1. One field: quoted, or up to the separator or the line end.
    if (p < t.size() && t[p] == '"') {
      const long opened = cur.line;
      std::size_t q = p + 1;
      std::size_t start = q;
      // Stays null while the field can be a view of the text. The deque keeps its strings in place
      // as it grows, so views of earlier ones remain valid.
      std::string* own = nullptr;
      for (;;) {
        const std::size_t hit = t.find('"', q);
        if (hit == std::string_view::npos) {
          // Never closed: the rest of the text is this field.
          for (std::size_t k = q; k < t.size(); ++k)
            if (t[k] == '\n' || (t[k] == '\r' && (k + 1 == t.size() || t[k + 1] != '\n'))) ++cur.line;
          if (own) {
            own->append(t.substr(start));
            row.fields.push_back(*own);
          } else {
            row.fields.push_back(t.substr(start));
          }
          row.quoted.push_back(true);
          cur.unclosed = true;
          cur.unclosed_line = opened;
          cur.pos = t.size();
          return true;
        }
        // Line ends inside quotes don't end the row but still advance the line number, with CR LF
        // counted once.
        for (std::size_t k = q; k < hit; ++k)
          if (t[k] == '\n' || (t[k] == '\r' && (k + 1 == hit || t[k + 1] != '\n'))) ++cur.line;
        if (hit + 1 < t.size() && t[hit + 1] == '"') {
          // A doubled quote: one quote of the text.
          if (!own) own = &row.owned.emplace_back();
          // The piece includes the first quote of the pair, and copying resumes after the second:
          // "x ""y""" is gathered as x ", then y".
          own->append(t.substr(start, hit + 1 - start));
          q = start = hit + 2;
          continue;
        }
        // The closing quote; text after it up to the separator is kept.
        std::size_t e = hit + 1;
        while (e < t.size() && t[e] != sep && t[e] != '\n' && t[e] != '\r') ++e;
        // Text after the closing quote is not contiguous with the text before it, so "ab"c needs a
        // copy to become abc.
        if (e > hit + 1 || own) {
          if (!own) own = &row.owned.emplace_back();
          own->append(t.substr(start, hit - start));
          own->append(t.substr(hit + 1, e - hit - 1));
          row.fields.push_back(*own);
        } else {
          row.fields.push_back(t.substr(start, hit - start));
        }
        row.quoted.push_back(true);
        p = e;
        break;
      }
    } else {
      // A quote that is not the field's first character is ordinary text here, and blanks are
      // kept.
      std::size_t e = p;
      while (e < t.size() && t[e] != sep && t[e] != '\n' && t[e] != '\r') ++e;
      row.fields.push_back(t.substr(p, e - p));
      row.quoted.push_back(false);
      p = e;
    }
    // 2. The separator begins the next field; a line end or the end of the
    //    text ends the row.
    if (p < t.size() && t[p] == sep) {
      // The loop then adds a field even when nothing follows, so "a," gives a and an empty field.
      ++p;
      continue;
    }
    if (p < t.size()) {
      // Steps over the CR of a CR LF, so the pair ends one row and not two.
      if (t[p] == '\r' && p + 1 < t.size() && t[p + 1] == '\n') ++p;
      ++p;
      ++cur.line;
    }
    cur.pos = p;
    return true;
  }
}

// A doubled quote flips the state twice and so changes nothing. Line ends inside quotes are passed
// over; the first one outside stops the count.
long count_outside_quotes(std::string_view text, char ch) {
  long n = 0;
  bool inside = false;
  for (const char c : text) {
    if (c == '"') inside = !inside;
    else if (!inside && (c == '\n' || c == '\r')) break;
    else if (!inside && c == ch) ++n;
  }
  return n;
}

}  // namespace velmaro
