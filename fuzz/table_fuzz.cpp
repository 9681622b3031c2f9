// Fuzz target: the input table, its two passes and the value reader.
//
// The bytes are the table. The first pass, the second pass and reade run on
// them as in a run, with a console of two empty lines (enough for the one
// wait) and every end of the run turned into an exception. Beside them a
// plain reference works out from the lines what must happen: which check
// stops the run, the counts, the comma positions, and, line by line with the
// reference read, every value of the measurement table and the first site
// whose identifiers differ. The program must agree, and every logarithm must
// be log_f of its value. The table is read twice: from memory, and from a
// file laid out so that its data lines cross the end of the reader's buffer.
// That file is one of the I/O layer's files in memory (platform/
// memory_files), read through the same buffered reader and its refills as a
// file on disk; the corpus replay reads it from the disk as well.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "input/reade.h"
#include "input/table.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/fmath.h"
#include "platform/memory_files.h"
#include "reference.h"

using namespace velmaro;
using namespace velmaro::fuzz;

namespace {

// Large: static.
Header header;
MeasurementTable a2, a2ln;
ReadRoom room;
TextIn input;
Console console;
WorkerPool pool(1);
float want_a[nd + 1][md + 1][5];

constexpr char console_lines[] = "\n\n";
constexpr int not_ended = -1;
MemoryFiles memory;  // holds the file form of the table, "t.csv"
std::string padded;  // the file form, kept for its memory
#ifdef VELMARO_FUZZ_REPLAY
constexpr bool also_on_disk = true;
#else
constexpr bool also_on_disk = false;
#endif
std::string table_file;  // the file form on disk

// Runs one step of the run; returns the status it ended the run with, or
// not_ended.
template <class Step>
int status_of(Step step) {
  try {
    step();
  } catch (const RunEnded& e) {
    return e.status;
  }
  return not_ended;
}

void write_file(const std::string& bytes) {
  std::FILE* f = std::fopen(table_file.c_str(), "wb");
  check(f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(),
        "cannot write the table file");
  std::fclose(f);
}

// Runs both passes and the value reader on the table that open_table opens
// (whose lines are `lines`) and checks them against the reference. A memory
// source cannot go back to its start, so `reopen` opens it again for the
// second pass; a file goes back by itself.
template <class Open>
void check_table(const std::vector<std::string>& lines, Open open_table, bool reopen, bool mark_alone) {
  open_memory(console.in, "standard input", console_lines, sizeof console_lines - 1);
  open_console_out(console.out);

  // 1. First pass: a missing header ends the run with the I/O error (1); a
  //    failed check with its block (3). A byte-order mark is no part of the
  //    header: a file of the mark alone is an empty file. The checks refuse a
  //    comma beyond the header's 10501 characters and a table of no data line.
  int want = not_ended;
  int commas = 0;
  if (lines.empty() || mark_alone) {
    want = 1;
  } else {
    const std::string header_line =
        lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0 ? lines[0].substr(3) : lines[0];
    const std::string af = header_line.substr(0, header_length);
    for (const char c : af) commas += c == ',';
    const std::size_t data_lines = lines.size() - 1;
    const bool comma_beyond = header_line.find(',', header_length) != std::string::npos;
    if (data_lines % 4 != 0 || comma_beyond || commas < 1 || commas - 1 > max_variables ||
        data_lines / 4 > nd || data_lines == 0)
      want = 3;
  }
  open_table();
  int got = status_of([] { first_pass(input, header, console); });
  check(got == want, "first pass ends the run otherwise than the reference");
  if (got != not_ended) {
    close_all();
    return;
  }
  const int ncol = header.ncol;
  const int nsample = header.nsample;
  check(ncol == commas - 1, "ncol");
  check(header.isam == static_cast<int>(lines.size() - 1) && nsample * 4 == header.isam, "line count");

  // 2. Second pass, from the start of the table.
  if (reopen) open_table();
  got = status_of([] { second_pass(input, header); });
  check(got == not_ended, "second pass ended the run");
  check(header.npi == ncol + 1, "comma positions recorded");
  for (int k = 1; k <= header.npi; ++k) {
    check(header.ikoma[k] >= 1 && header.ikoma[k] <= header_length, "comma position out of the header");
    check(header.af[header.ikoma[k] - 1] == ',', "comma position holds no comma");
    check(k == 1 || header.ikoma[k] > header.ikoma[k - 1], "comma positions out of order");
  }

  // 3. The value reader beside the reference: every line a read of ncol + 1
  //    values into zeros; a failed read or a value left empty ends the run
  //    (1); then the first site whose identifiers differ (or are NaN) ends
  //    it (3).
  want = not_ended;
  std::size_t next = 1;
  for (int i = 1; i <= nsample && want == not_ended; ++i)
    for (int j = 1; j <= 4 && want == not_ended; ++j) {
      float values[md + 1] = {};
      const RefRead read = ref_read(lines, next, values + 1, ncol + 1);
      if (read.status != RefStatus::ok || read.null_item != 0) want = 1;
      for (int k = 1; k <= ncol + 1; ++k) want_a[i][k][j] = values[k];
    }
  for (int i = 1; i <= nsample && want == not_ended; ++i)
    for (int j = 2; j <= 4; ++j)
      if (!(want_a[i][ncol + 1][j] == want_a[i][ncol + 1][1])) want = 3;
  got = status_of([&] { reade(a2, a2ln, room, nsample, ncol, input, console, pool); });
  check(got == want, "value reader ends the run otherwise than the reference");
  if (got != 1) {
    for (int i = 1; i <= nsample; ++i)
      for (int j = 1; j <= 4; ++j) {
        for (int k = 1; k <= ncol + 1; ++k)
          check(same_float(a2[i][k][j], want_a[i][k][j]), "value in the measurement table");
        for (int k = 1; k <= ncol; ++k)
          check(same_float(a2ln[i][k][j], log_f(a2[i][k][j])), "logarithm in its table");
      }
  }
  close_all();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_standard_output();
  const char* tmp = std::getenv("TMPDIR");
  if (also_on_disk) {
    table_file = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmaro-table-fuzz-" +
                 std::to_string(::getpid()) + ".csv";
    check(table_file.size() <= static_cast<std::size_t>(name_capacity), "TMPDIR is too long a name");
    std::atexit([] { std::remove(table_file.c_str()); });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(size == 0 ? "" : reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = lines_of(text);
  check_table(lines, [&] { open_memory(input, "t.csv", text.data(), text.size()); }, true,
              text == "\xEF\xBB\xBF");
  if (lines.empty()) return 0;

  // The same table from a file, read through the reader's buffer and its
  // refills. Most inputs give the file as it is, a few bytes a read (1 to
  // 61, as the input chooses), so that refills fall inside a line, between
  // a CR and its LF, inside a byte-order mark. One input in 64 gives a
  // file whose header is padded with blanks (which change nothing: a
  // header is padded with blanks to 10501 characters, and what lies beyond
  // them is passed over), read as asked, so that the data lines start just
  // before the end of the reader's first full buffer, by an offset that the
  // input chooses, and every read near that end takes the refill path. A
  // header longer than that is kept whole: a comma beyond its 10501
  // characters refuses the table.
  if (size % 64 == 0) {
    padded.assign(text.substr(0, text.find('\n')));
    if (!padded.empty() && padded.back() == '\r' && text.find('\n') != std::string_view::npos)
      padded.pop_back();
    const std::size_t start = in_buffer_size - 1 - size % 97;
    padded.resize(start > padded.size() ? start : padded.size(), ' ');
    if (text.find('\n') != std::string_view::npos) padded.append(text.substr(text.find('\n')));
    memory.read_limit = 0;
  } else {
    padded.assign(text);
    memory.read_limit = 1 + (size + data[size - 1]) % 61;
  }
  check(put_memory_file(memory, "t.csv", padded), "cannot make the table file in memory");
  use_memory_files(&memory);
  // A file of the mark alone is an empty file; padded, the mark begins a
  // header of blanks.
  const bool mark_alone = text == "\xEF\xBB\xBF" && padded == text;
  check_table(lines, [] { open_in(input, "t.csv"); }, false, mark_alone);
  use_memory_files(nullptr);
  if (also_on_disk) {
    write_file(padded);
    check_table(lines, [] { open_in(input, table_file); }, false, mark_alone);
  }
  return 0;
}
