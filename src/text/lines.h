// Writing the fields of a line to a file or the console.
//
// put_* write straight into a TextOut; a Line is composed once with add_*
// and then written to one or more files. end_line() finishes a line with
// CR LF.
#pragma once

#include <string_view>

#include "platform/files.h"

namespace velmaro {

// A text read with width w (padded with blanks) without its padding.
inline std::string_view without_trailing_blanks(const char* text, int w) {
  while (w > 0 && text[w - 1] == ' ') --w;
  return {text, static_cast<std::size_t>(w)};
}

inline void put_text(TextOut& out, std::string_view text) { put(out, text.data(), text.size()); }

// Integer field Iw.
void put_i(TextOut& out, int w, int n);
// Fixed-point field Fw.d.
void put_f(TextOut& out, int w, int d, float x);
// A whole free-format line of text items: one blank, then the texts, which
// follow each other directly.
void put_free_line(TextOut& out, std::string_view text);

// Writes a whole line of text.
inline void put_line(TextOut& out, std::string_view text) {
  put_text(out, text);
  end_line(out);
}

// A result line composed once and written to one or more files.
struct Line {
  static constexpr int capacity = 256;
  char text[capacity];
  int len = 0;
};

void add_text(Line& line, std::string_view text);
// Fixed-point field Fw.d.
void add_f(Line& line, int w, int d, float x);

// Writes the line, with its line end.
inline void put_line(TextOut& out, const Line& line) {
  put(out, line.text, static_cast<std::size_t>(line.len));
  end_line(out);
}

}  // namespace velmaro
