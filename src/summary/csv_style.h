// summary.csv in the separator and decimal mark of the user's table, so that
// a spreadsheet of the same locale opens it in columns.
#pragma once

#include <string>
#include <string_view>

namespace velmaro {

// The CSV text (commas, decimal points, RFC 4180 quotes) rewritten with
// `separator` between the fields and `decimal` as the mark of every number
// cell; a field that then holds the separator, a quote or a line end is
// quoted. The first field of a row, the variable's name, keeps its text. With ',' and '.' the text is returned as it is.
//   "a,1.5\n", ';', ',' -> "a;1,5\n"      "\"x; y\",2\n", ';', ',' -> "\"x; y\";2\n"
std::string csv_in_style(std::string_view csv, char separator, char decimal);

}  // namespace velmaro
