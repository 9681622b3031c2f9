// Room staging/: the work files between the two phases of a run, and the
// loading of each variable from them into its design arrays.
//
// The work files between the two phases of a run.
//
// "ANOV.TXT" holds, for every variable, its name line and one line of four
// values a site; "ANOVLN.TXT" the same with the natural logarithms;
// "FILETP.CTL" the names of every variable's two output files.
#pragma once

#include <string_view>
#include <vector>

#include "input/table.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/worker.h"
#include "record/result.h"
#include "text/fields.h"

namespace velmaro {

constexpr std::string_view anov_name = "ANOV.TXT";
constexpr std::string_view anovln_name = "ANOVLN.TXT";
constexpr std::string_view control_name = "FILETP.CTL";

// Longest name line and file stem.
constexpr int name_length = 20;
static_assert(name_length == stem_capacity, "a file stem fits its record");
// Width of a value line: four free-format items, each after a blank.
constexpr int value_line_width = 4 * (free_item_width + 1);
// A value line as written, with its CR LF.
constexpr int written_line_width = value_line_width + 2;
// The value lines of a variable in a work file are known in blocks of this
// many sites: each block's digest, taken as its lines are written, tells
// the second phase whether the block it reads back is the one written. A
// block's text fits the reader's buffer.
constexpr int site_block = 512;
constexpr int site_blocks = (nd + site_block - 1) / site_block;
static_assert(site_block * written_line_width <= in_buffer_size, "a block of lines fits the buffer");

// Whether reading a free-format item of each of a site's four values gives
// it back without a flag: each a normal number or a zero.
bool plain_site(const float* values);

// What the first phase wrote of one variable's value lines in one work
// file, block by block: the digest of the block's text (its lines with
// their line ends), and whether its values all read back plain.
struct BlockDigests {
  Digest digest[site_blocks];
  bool plain[site_blocks] = {};
};
// Every variable's blocks in both work files, by column (from 1).
struct WrittenDigests {
  BlockDigests values[md + 1];
  BlockDigests logs[md + 1];
};

// Formats the value lines of sites first..last of column j of t, each with
// its CR LF, into `text` (written_line_width bytes a site); returns whether
// their values all read back plain.
bool format_block(const MeasurementTable& t, int j, int first, int last, char* text);
// Formats column j of t for nsample sites block by block into `text` (room
// for nsample lines) and takes each block's digest into `blocks`.
void format_digested(const MeasurementTable& t, int j, int nsample, char* text, BlockDigests& blocks);

// How many sites ahead a column of a big table is fetched into the cache
// where it is read site by site: each site's values lie in a line of memory
// (and a page) of their own.
constexpr int prefetch_distance = 8;

// Fetches site i's four values of column j of t into the cache, when i is
// a site of the table.
inline void prefetch_site(const MeasurementTable& t, int j, int i) {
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

// The stem of a variable's own files, <stem>X.TXT and <stem>P.DAT.
struct FileStem {
  char text[name_length];   // the stem of its files
  int length = 0;
  char given[name_length];  // the stem its name gives (file_stem)
  int given_length = 0;
  int suffix = 0;           // 0: the files have the given stem; n >= 2: the
                            // given stem, cut, then the digits of n
};

// The file stems of the variables whose raw names are `raw`, in order: each
// the stem its name gives. With keep_apart (the command line) no two
// variables share files: a stem that an earlier variable's files have
// already, or "results" (the combined results file resultsX.txt), letter
// case aside since the file system may not tell them apart, gets the lowest
// suffix 2, 3, ... that makes it free, the given stem cut (before a whole
// UTF-8 character) so that both fit in 20 characters. Without keep_apart
// (the dialogue) the stems are the given ones, shared or not.
//   {"Cu", "Pb", "cu"}          -> "Cu", "Pb", "cu2"
//   {"Fe_2O3", "Fe2O3", "Fe2O3"} -> "Fe2O3", "Fe2O32", "Fe2O33"
//   {"Results", "?"}            -> "Results2", ""
std::vector<FileStem> file_stems(const std::vector<std::string_view>& raw, bool keep_apart);

// The stems of a variable's files for its result record: kept_apart when
// they have a suffix.
OwnFiles own_files(const FileStem& s);

// Writes "FILETP.CTL": for every variable its result file name (stem and
// "X.TXT") and chart data file name (stem and "P.DAT"), through `control`.
void printf(const std::vector<FileStem>& stems, TextOut& control);

// A variable's value lines, formatted before their writing: one variable
// is written from one of the two while the next one's lines are formatted
// into the other. Large (560 KB): the run holds them, in static storage.
struct WriteBuffer {
  char values[nd][written_line_width];
  char logs[nd][written_line_width];
};
struct ValueLines {
  WriteBuffer write_buffer[2];
};

// Writes every variable's name line and value lines to the two open work
// files, in lockstep by variable, the workers of `pool` formatting them ahead in
// `value_lines`, whose memory goes back to the system at the end, and
// taking each block's digest into `digests`.
void printe(const MeasurementTable& a, const MeasurementTable& aln, int nsample, int ncol, const char* af,
            const int* ikoma, TextOut& anov, TextOut& anovln, ValueLines& value_lines, WrittenDigests& digests,
            WorkerPool& pool);

}  // namespace velmaro
