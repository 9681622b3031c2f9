// The command line's reading of a table: the table reader's measurement
// table into the run, then the same staging and analyses as the dialogue's.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"
#include "tables/read_table.h"

namespace velmaro {

// Every byte of the open input, through the I/O layer. Ends the run with
// the I/O error when the file cannot be read to its end.
void read_all(TextIn& in, std::string& bytes);

// The names of the table's variables as the staging takes them (NameLine,
// driver/run.h).
void name_line(const std::vector<std::string>& names, NameLine& out);

// The measurement table and its logarithms from a table read without a
// fault, as the dialogue's value reader leaves them for the same values.
void fill_tables(const TableRead& t, MeasurementTable& a, MeasurementTable& aln, WorkerPool& pool);

// Fills the run's measurement table and its logarithms from a table read
// without a fault, and the header's counts; writes the work files and
// analyses every variable as the dialogue's run does after its checks. The
// table's values are given back to the system once they are in the run's
// tables (its names and sites stay). A table with a variable that is not
// two samples of two analyses at every site has no work files: every
// variable goes through the design loop (driver/design_loop.h), which keeps
// the values.
void analyse_read_table(Run& r, TableRead& t);

}  // namespace velmaro
