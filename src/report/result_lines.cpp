/*
 * Builds the lines of a result block. The functions given both outputs write at once, while those
 * that return a Line leave it to the caller to pass on, so the order of calls is the order of
 * lines.
 */
#include "report/result_lines.h"

namespace velmaro {

void block_title(TextOut& all, TextOut& own, std::string_view title) {
  Line line;
  add_text(line, underscores);
  put_both(all, own, line);
  // Emptied before reuse, or the title would follow the rule on one line.
  line = {};
  add_text(line, title);
  put_both(all, own, line);
}

void column_titles_line(TextOut& all, TextOut& own) {
  Line line;
  add_text(line, " ");
  add_text(line, column_titles);
  put_both(all, own, line);
}

Line value_line(std::string_view label, int w, int d, const float* values, int n) {
  Line line;
  add_text(line, label);
  for (int k = 0; k < n; ++k) {
    add_text(line, sep);
    add_f(line, w, d, values[k]);
  }
  return line;
}

Line uncertainty_line(std::string_view label, float cl, std::string_view level_text,
                      const float* values) {
  Line line;
  add_text(line, label);
  add_f(line, 5, 2, cl);
  add_text(line, level_text);
  // The loop adds its own separator next, so the two together skip the first column.
  add_text(line, sep);
  for (int k = 0; k < 3; ++k) {
    add_text(line, sep);
    add_f(line, 15, 6, values[k]);
  }
  return line;
}

Line level_line(std::string_view label, float cl, float value) {
  Line line;
  add_text(line, label);
  add_f(line, 5, 2, cl);
  add_text(line, "% confidence level");
  add_text(line, sep);
  add_f(line, 15, 6, value);
  return line;
}

}  // namespace velmaro
