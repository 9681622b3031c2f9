// The lines of the result files that both analyses' blocks are made of.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "text/lines.h"

namespace velmaro {

// The separator before every value of a result line.
constexpr std::string_view sep = "\"";
// The value columns of a result line.
constexpr std::string_view column_titles = "\"Geochemical\"Sampling\"Analytical\"Measurement\"";
// The rule that opens each block, and the line that closes each variable's
// report in the combined result file.
constexpr std::string_view underscores = "_________________________________________________________________________________";
constexpr std::string_view asterisks = "*********************************************************************************";

// Writes a line to the combined result file, then to the variable's file.
inline void put_both(TextOut& all, TextOut& own, const Line& line) {
  put_line(all, line);
  put_line(own, line);
}

// The opening of a block: the rule and the title.
void block_title(TextOut& all, TextOut& own, std::string_view title);
// The column titles, a free-format line.
void column_titles_line(TextOut& all, TextOut& own);

// A label, then every value as a separator and a fixed-point field Fw.d.
Line value_line(std::string_view label, int w, int d, const float* values, int n);
// A label with the confidence level as F5.2 and its text, then the column
// of the geochemical value left empty and three values as F15.6.
Line uncertainty_line(std::string_view label, float cl, std::string_view level_text,
                      const float* values);
// A label with the confidence level as F5.2, then one value as F15.6.
Line level_line(std::string_view label, float cl, float value);

}  // namespace velmaro
