// Room report/: the text reports' blocks and the chart data file, written
// from the result record.
//
// The report blocks of one variable and its chart data file: writers of the
// result record, which compute nothing but the text.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "record/result.h"

namespace velmaro {

// The three header lines of a variable's report: its name, the number of
// sites and the coverage factor.
void header_lines(TextOut& out, const VariableResult& v);

// The classical block: eleven lines, to the combined result file and to the
// variable's own result file.
void classical_block(const VariableResult& v, TextOut& all, TextOut& own);

// The rule and the title of the robust block.
void robust_title(TextOut& all, TextOut& own);

// The rest of the robust block, from the column titles on, to both result
// files (the closing empty line to the combined file only), and the four
// chart lines to the chart data file after the line of expanded relative
// uncertainties.
void robust_block(const VariableResult& v, TextOut& all, TextOut& own, TextOut& chart);

}  // namespace velmaro
