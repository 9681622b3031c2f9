// The console text for one analysed table: a line naming the table, its
// sites and variables and the folder of its results; a line of units; then
// one row a variable, aligned in columns:
//
//   the variable's name, cut to name_width_max characters with "...";
//   robust: U' (expanded relative uncertainty of measurement for one sample,
//   % of the mean) with its sampling and analytical parts; the shares of the
//   geochemical, sampling and analytical variance in the total, %;
//   classical: U' of measurement, for comparison;
//   with intervals: an interval of U' at the confidence level, from the
//   bootstrap of the robust U' when the sites were resampled, else the
//   confidence interval of the classical U'.
//
// Then a line for each note of console_notes (summary/summary.h):
//   note: Fe2O3: files Fe2O32X.TXT and Fe2O32P.DAT, as an earlier variable's files
//         have the stem Fe2O3 (letter case aside)
//
// A number that is not a number shows as "-", one too wide for its column as
// asterisks. Every number is written by the text layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/result.h"

namespace velmaro {

// Widest name column; longer names are cut.
constexpr int name_width_max = 24;
// Tables with more rows than this repeat the column titles under the rows,
// where the console's last screen shows them.
constexpr int titles_again_after = 40;

struct ConsoleTable {
  std::string_view table;   // as named on the command line
  std::string_view folder;  // where its results went
  int sites = 0;
  float cf = 2.0f;          // coverage factor
  float cl = 95.0f;         // confidence level, percent
  const VariableResult* results = nullptr;  // one a variable, in header order
  const std::string* names = nullptr;       // their full names from the header
  int variables = 0;
};

// The lines, without line ends. Leaves the floating-point flags as it found
// them.
std::vector<std::string> console_summary(const ConsoleTable& t);

// A name as its column shows it, not padded: control characters as "?", at
// most `width` characters (UTF-8 characters where the name is valid UTF-8,
// else bytes), a longer name cut to width - 3 of them and "...".
//   ("Cu", 24) -> "Cu"    ("Lead_total_digest_aqua_regia_ICP", 24) -> "Lead_total_digest_aqu..."
std::string shown_name(std::string_view name, int width);

// The characters of a shown name: UTF-8 characters where it is valid UTF-8,
// else bytes.
int shown_width(std::string_view name);

}  // namespace velmaro
