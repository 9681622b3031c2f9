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
// Every figure shows `digits` significant digits (the text layer's
// significant), its column widened where a figure needs it; not a number
// shows as "-", infinity as "Inf" or "-Inf".
//
// Then the notes that change what a user should do: a table of fewer than
// 8 sites, site identifiers that repeat or go down (rows possibly out of
// order), and per variable (at most notes_shown of them, the rest
// counted) a robust level ended by a cycle or the bound on its passes, its
// outliers (their count and the largest) and a measurement not fit for
// purpose.
//
// Then a line for each note of console_notes (summary/summary.h):
//   note: Fe2O3: files Fe2O32X.TXT and Fe2O32P.DAT, as an earlier variable's files
//         have the stem Fe2O3 (letter case aside)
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
// Variables whose notes the console shows; summary.csv holds every one.
constexpr int notes_shown = 20;

struct ConsoleTable {
  std::string_view table;   // as named on the command line
  std::string_view folder;  // where its results went
  int sites = 0;
  float cf = 2.0f;          // coverage factor
  float cl = 95.0f;         // confidence level, percent
  const VariableResult* results = nullptr;  // one a variable, in header order
  const std::string* names = nullptr;       // their full names from the header
  int variables = 0;
  int digits = 4;           // significant digits of the figures
  float fit_share = 20.0f;  // the measurement share fit for purpose, percent
  const std::string* site_names = nullptr;  // each site's name as the table gives it, in its order
  int site_count = 0;               // of them; 0: a site is named by its place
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
