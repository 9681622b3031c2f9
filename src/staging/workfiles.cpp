#include "staging/workfiles.h"

#include "platform/worker.h"
#include "report/fields.h"
#include "report/lines.h"

namespace velmaro {

bool removed_from_stem(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return (c >= 32 && c <= 38) || (c >= 40 && c <= 47) || (c >= 58 && c <= 64) ||
         (c >= 91 && c <= 95) || (c >= 123 && c <= 125);
}

std::string_view raw_name(const char* af, const int* ikoma, int j) {
  const int start = j == 1 ? 1 : ikoma[j - 1] + 1;
  const int length = ikoma[j] - start;
  return {af + start - 1, static_cast<std::size_t>(length > 0 ? length : 0)};
}

int file_stem(std::string_view raw, char* ff) {
  int nc = 0;
  for (const char ch : raw)
    if (!removed_from_stem(ch) && nc < name_length) ff[nc++] = ch;
  return nc;
}

void printf(const char* af, char* ff, int ncol, const int* ikoma) {
  static TextOut control;
  open_out(control, control_name);
  for (int j = 1; j <= ncol; ++j) {
    const int nc = file_stem(raw_name(af, ikoma, j), ff);
    const std::string_view stem(ff, static_cast<std::size_t>(nc));
    put_text(control, stem);
    put_line(control, "X.TXT");
    put_text(control, stem);
    put_line(control, "P.DAT");
  }
  close_out(control);
}

namespace {

// A variable's value lines, formatted ahead of their writing: one variable
// is written from one of the two while the next one's lines are formatted
// into the other.
struct Ahead {
  char values[nd][value_line_width];
  char logs[nd][value_line_width];
};
Ahead ahead[2];

// Formats the value lines of sites first..last of variable j.
void format_values(const Table& a, int j, int first, int last, Ahead& lines) {
  for (int i = first; i <= last; ++i) free_floats(lines.values[i - 1], &a[i][j][1], 4);
}

void format_logs(const Table& aln, int j, int nsample, Ahead& lines) {
  for (int i = 1; i <= nsample; ++i) free_floats(lines.logs[i - 1], &aln[i][j][1], 4);
}

}  // namespace

void printe(const Table& a, const Table& aln, int nsample, int ncol, const char* af,
            const int* ikoma, TextOut& anov, TextOut& anovln) {
  // The second core formats a variable's logarithms and the second half of
  // its values while this thread formats the first half of the variable
  // before it and writes that variable's lines: both have about the same
  // share.
  const int half = nsample / 2;
  const auto ahead_share = [&a, &aln, half, nsample](int j, Ahead& lines) {
    format_logs(aln, j, nsample, lines);
    format_values(a, j, half + 1, nsample, lines);
  };
  Worker formatter;
  if (ncol >= 1) ahead_share(1, ahead[0]);
  for (int j = 1; j <= ncol; ++j) {
    formatter.join();
    const int now = (j - 1) % 2;
    if (j < ncol) formatter.start([&ahead_share, j, now] { ahead_share(j + 1, ahead[1 - now]); });
    format_values(a, j, 1, half, ahead[now]);
    // 1. The name line, its first 20 characters, to both files.
    const std::string_view name = raw_name(af, ikoma, j).substr(0, name_length);
    put_line(anov, name);
    put_line(anovln, name);
    // 2. One line of the four values a site, to both files in turn.
    for (int i = 1; i <= nsample; ++i) {
      put(anov, ahead[now].values[i - 1], value_line_width);
      end_line(anov);
      put(anovln, ahead[now].logs[i - 1], value_line_width);
      end_line(anovln);
    }
  }
}

}  // namespace velmaro
