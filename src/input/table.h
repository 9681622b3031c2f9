// Room input/: the dialogue's input table: its checks, its value reader, the
// end of a run at a failed read and the dialogue's console texts.
//
// The input table: its header, its line count and its checks.
//
// The table is comma-separated text: a header line that names the
// variables, then four lines a site (sample 1 analysis 1, sample 1 analysis
// 2, sample 2 analysis 1, sample 2 analysis 2). Each data line holds the
// variables' values, then the site identifier, then fields that are not read.
#pragma once

#include "platform/console.h"
#include "platform/files.h"
#include "record/capacities.h"

namespace velmaro {

// The measurement table and its logarithms: site, column, position 1..4.
// Arrays indexed from 1 keep a spare slot 0 in every dimension, so that
// loops read like the design: for (int i = 1; i <= nsample; ++i).
using MeasurementTable = float[nd + 1][md + 1][5];

// Why the checks refused a table: what a message beside the console block
// can tell the user.
struct Refusal {
  enum class Check {
    none, line_count, header_too_long, no_comma, too_many_variables, too_many_sites, no_data_lines, site
  };
  Check check = Check::none;
  long data_lines = 0;     // lines after the header
  int variables = 0;       // named in the header
  int semicolons = 0;      // in a header with no comma
  int tabs = 0;
  int site = 0;            // the lowest site whose identifiers differ
  long lines[4] = {};      // that site's four lines, numbered in the file
  float identifiers[4] = {};
};

struct Header {
  char af[header_length];  // the header, padded with blanks
  int ncol = 0;            // variables: commas in the header minus 1
  int isam = 0;            // data lines
  int nsample = 0;         // sites: isam / 4
  int npi = 0;             // commas recorded in ikoma
  int ikoma[max_commas + 1] = {};  // positions (from 1) of the header's commas
  Refusal refusal;                 // filled when a check of the first pass fails
  // The data lines at evenly spaced bytes of a large table, where its
  // reading may be split into parts read at once (reade); none for a small
  // one.
  LineMarks marks;
};

// Tables of at least split_size bytes are marked by the first pass, for a
// reading in parts of at least split_size / 2 bytes each. A table's reading
// takes about 10 ms a megabyte: below that a part saves less than it costs
// to hand to a thread. Tests lower it, or raise it beyond every table.
constexpr std::uint64_t default_split_size = std::uint64_t{1} << 20;
// The parts' count at most: eight parts of the largest table take about
// 20 ms each, little beside the rest of the run.
constexpr int max_read_parts = max_line_marks + 1;

// First pass: reads the header and counts the data lines to the end of the
// file, marking where a large table's reading is split into `parts` parts
// (at most max_read_parts, fewer where they would be smaller than
// split_size / 2; two at least); checks that they come in fours,
// that no comma lies beyond the header's 10501 characters, that the header
// has a comma and names at most 499 variables, and that there are 1 to 2000
// sites. A
// failed check shows its block, waits for Enter and ends the run.
void first_pass(TextIn& input, Header& header, Console& console,
                std::uint64_t split_size = default_split_size, int parts = 2);

// Second pass: goes back to the start, reads the header again and records
// its comma positions; leaves the file at the first data line.
void second_pass(TextIn& input, Header& header);

}  // namespace velmaro
