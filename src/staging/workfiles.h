// The work files between the two phases of a run.
//
// "ANOV.TXT" holds, for every variable, its name line and one line of four
// values a site; "ANOVLN.TXT" the same with the natural logarithms;
// "FILETP.CTL" the names of every variable's two output files.
#pragma once

#include <string_view>

#include "input/table.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "report/fields.h"

namespace velmaro {

constexpr std::string_view anov_name = "ANOV.TXT";
constexpr std::string_view anovln_name = "ANOVLN.TXT";
constexpr std::string_view control_name = "FILETP.CTL";

// Longest name line and file stem.
constexpr int name_length = 20;
// Width of a value line: four free-format items, each after a blank.
constexpr int value_line_width = 4 * (free_item_width + 1);

// How many sites ahead a column of a big table is fetched into the cache
// where it is read site by site: each site's values lie in a line of memory
// (and a page) of their own.
constexpr int sites_ahead = 8;

// Fetches site i's four values of column j of t into the cache, when i is
// a site of the table.
inline void prefetch_site(const Table& t, int j, int i) {
  if (i >= nd) return;
  prefetch(&t[i][j][1]);
  prefetch(&t[i][j][4]);
}

// Whether a character is left out of a file stem: the blank and the
// printable punctuation but for the apostrophe, grave accent and tilde.
bool removed_from_stem(char ch);

// The raw name of variable j (1-based): the header text between comma j - 1
// (or the start) and comma j.
std::string_view raw_name(const char* af, const int* ikoma, int j);

// The file stem of a raw name, cut to its first 20 characters, into ff.
// Returns its length.
int file_stem(std::string_view raw, char* ff);

// Writes "FILETP.CTL": for every variable its result file name (stem and
// "X.TXT") and chart data file name (stem and "P.DAT"). ff is scratch space
// of 20 characters.
void printf(const char* af, char* ff, int ncol, const int* ikoma);

// Writes every variable's name line and value lines to the two open work
// files, in lockstep.
void printe(const Table& a, const Table& aln, int nsample, int ncol, const char* af,
            const int* ikoma, TextOut& anov, TextOut& anovln);

}  // namespace velmaro
