#include "staging/workfiles.h"

#include <atomic>

#include "platform/memory.h"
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

// Formats the lines of sites first..last of column j of t.
void format_lines(const Table& t, int j, int first, int last, char (*lines)[value_line_width]) {
  for (int i = first; i <= last; ++i) {
    prefetch_site(t, j, i + sites_ahead);
    free_floats(lines[i - 1], &t[i][j][1], 4);
  }
}

// A variable's lines are formatted in parts: the values' lines in quarters,
// then the logarithms' lines in quarters.
constexpr int parts = 8;

void format_part(const Table& a, const Table& aln, int j, int nsample, int part, Ahead& lines) {
  const int quarter = part % 4;
  const int first = nsample * quarter / 4 + 1;
  const int last = nsample * (quarter + 1) / 4;
  if (part < 4) format_lines(a, j, first, last, lines.values);
  else format_lines(aln, j, first, last, lines.logs);
}

}  // namespace

void printe(const Table& a, const Table& aln, int nsample, int ncol, const char* af,
            const int* ikoma, TextOut& anov, TextOut& anovln) {
  // While this thread writes a variable's lines, the second core formats
  // the next variable's lines part by part; this thread then takes the parts
  // that are left, so neither waits long for the other.
  std::atomic<int> claimed{0};
  const auto format_claimed = [&a, &aln, nsample, &claimed](int j, Ahead& lines) {
    for (int part = claimed.fetch_add(1); part < parts; part = claimed.fetch_add(1))
      format_part(a, aln, j, nsample, part, lines);
  };
  Worker formatter;
  if (ncol >= 1) format_claimed(1, ahead[0]);
  for (int j = 1; j <= ncol; ++j) {
    const int now = (j - 1) % 2;
    claimed = 0;
    if (j < ncol) formatter.start([&format_claimed, j, now] { format_claimed(j + 1, ahead[1 - now]); });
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
    if (j < ncol) format_claimed(j + 1, ahead[1 - now]);
    formatter.join();
  }
  // The lines are formatted again for each variable before they are
  // written: their memory goes back to the system for the rest of the run.
  release_pages(ahead, sizeof ahead);
}

}  // namespace velmaro
