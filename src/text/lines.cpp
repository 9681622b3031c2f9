/*
 * Formats numbers in a local buffer, then writes the characters to a TextOut or appends them to a
 * Line, which keeps only what fits.
 */
#include "text/lines.h"

#include "text/fields.h"

namespace velmaro {

namespace {
// Widest field the program writes, with room to spare.
constexpr int max_field = 64;
}  // namespace

void put_i(TextOut& out, int w, int n) {
  // field_i writes exactly w characters and is not told the buffer's size, so w must not exceed
  // max_field.
  char field[max_field];
  put(out, field, static_cast<std::size_t>(field_i(field, w, n)));
}

void put_f(TextOut& out, int w, int d, float x) {
  char field[max_field];
  put(out, field, static_cast<std::size_t>(field_f(field, w, d, x)));
}

void put_free_line(TextOut& out, std::string_view text) {
  put(out, ' ');
  put_text(out, text);
  end_line(out);
}

void add_text(Line& line, std::string_view text) {
  const int room = Line::capacity - line.len;
  // Compared as size_t, before any narrowing to int; with len 250, a 10-character text adds only
  // its first 6.
  const int n = text.size() < static_cast<std::size_t>(room) ? static_cast<int>(text.size()) : room;
  for (int k = 0; k < n; ++k) line.text[line.len + k] = text[static_cast<std::size_t>(k)];
  line.len += n;
}

void add_f(Line& line, int w, int d, float x) {
  char field[max_field];
  add_text(line, std::string_view(field, static_cast<std::size_t>(field_f(field, w, d, x))));
}

}  // namespace velmaro
