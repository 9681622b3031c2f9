// The robust block of the reports and the chart data file.
#pragma once

#include "classical/anova.h"
#include "platform/files.h"

namespace velmaro {

// The rule and the title, written before the robust analysis runs.
void robust_title(TextOut& all, TextOut& own);

// The rest of the block, from the column titles on, to both result files
// (the closing empty line to the combined file only), and the four chart
// lines to the chart data file after the line of expanded relative
// uncertainties. `short_name` is a double quote and the variable's name
// without blanks and double quotes. Leaves the total standard deviation in
// r.sr.
void robust_block(Anova& r, float cf, float cl, std::string_view short_name, TextOut& all,
                  TextOut& own, TextOut& chart);

}  // namespace velmaro
