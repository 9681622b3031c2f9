// Loading one variable back from the work files into its design arrays.
#pragma once

#include "input/table.h"
#include "platform/files.h"
#include "record/design.h"
#include "record/result.h"
#include "staging/workfiles.h"
#include "text/free_read.h"

namespace velmaro {

// One variable as read from the work files: its name, and where the reading
// stopped if it did. Reading a variable has no other effect, so the next
// variable can be read while this one is analysed and reported; a stop is
// reported when the run reaches the step that met it.
struct Loaded {
  enum class Stop { none, name, values };
  char field[field_length];
  Stop stop = Stop::none;
  const TextIn* file = nullptr;  // the work file where it stopped
  ReadResult result;             // how the value read stopped
  // Work space of the reading: a block of sites' lines as written, formatted
  // for the comparison where no digests are given.
  char block[site_block * written_line_width];
};

// The tables the first phase formatted the work files' value lines from,
// and the variable's column in them. A site's line that holds exactly the
// text written for it is taken as those values without being read as
// numbers again: reading it would give the same values, bit for bit (nine
// significant digits give back every float), and raise no flag, as long as
// every value is a normal number or zero; lines with other values, and
// lines changed since, are read. A block of sites whose lines have the
// digest the first phase took of them (`digests`) is taken whole; without
// digests the block's lines are formatted again and compared.
struct Written {
  const MeasurementTable* values = nullptr;
  const MeasurementTable* logs = nullptr;
  int column = 0;
  const WrittenDigests* digests = nullptr;
};

// Sets the design's shape for nsample sites and every slot to zero, as they
// are before the first variable.
void clear_design(Design& d, int nsample);
// Sets only the design's shape.
void shape_design(Design& d, int nsample);

// Reads the next variable from the two work files: its name line (in
// "ANOVLN.TXT" only passed over), then one line of four values a site from
// each file in turn. A null value keeps what the slot held for the variable
// before (`before`).
void load_variable(TextIn& anov, TextIn& anovln, const Design& before, Design& d, Loaded& l,
                   const Written& written = {});

// One work file's part of a variable, as load_variable reads it from that
// file, on its own: the two parts can be read at once, each on a thread of
// its own (reading never ends the run), and joined into what load_variable
// gives.
struct LoadedPart {
  Loaded::Stop stop = Loaded::Stop::none;
  int site = 0;       // a values stop: the site whose line it met, from 1
  ReadResult result;  // how that read stopped
};

// Reads the name line (from "ANOV.TXT" into `field`; from "ANOVLN.TXT",
// `logs`, only passed over), then the variable's line of each site into d's
// values (`logs`: its logarithms), where load_variable would read them in
// this file, up to where it would stop here. `block` is work space as
// Loaded::block, needed only without digests.
void load_part(TextIn& in, bool logs, const Design& before, Design& d, char* field, LoadedPart& part,
               const Written& written, char* block);

// The loading of a variable from its two parts, as load_variable gives it:
// the stop that comes first in its order (the name lines, then site by
// site, the values' line before the logarithms'), or none. After a stop
// only the stop counts: the run ends there.
void join_parts(const LoadedPart& values, const LoadedPart& logs, const TextIn& anov, const TextIn& anovln,
                Loaded& l);

}  // namespace velmaro
