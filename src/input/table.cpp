#include "input/table.h"

#include "input/texts.h"
#include "platform/fail.h"
#include "text/lines.h"

namespace velmaro {

namespace {

// The header line; a byte-order mark before it is not part of it. Tells
// whether a comma lies beyond the characters kept.
bool read_header(TextIn& input, Header& header) {
  skip_byte_order_mark(input);
  bool comma_beyond = false;
  if (!read_text_seeking(input, header.af, header_length, ',', comma_beyond))
    fail_at_end(input);
  return comma_beyond;
}

// The six-line block of a failed check, then the wait and the end of the run.
[[noreturn]] void report_failure(Console& console, Say what, Say advice) {
  put_line(console.out, text(Say::table_incorrect));
  put_line(console.out, text(what));
  put_line(console.out, text(advice));
  put_line(console.out, text(Say::will_stop));
  end_line(console.out);
  put_line(console.out, text(Say::press_enter_refused));
  stop_after_enter(console);
}

// Where the parts' first lines are looked for: the first lines that begin
// at or after evenly spaced bytes of the data lines, in parts of at least
// split_size / 2 bytes (but two parts at least, as a table of split_size
// bytes gives); none in a table smaller than split_size or for one part.
// Gives the number of offsets.
int part_offsets(const TextIn& input, std::uint64_t split_size, int parts,
                 std::uint64_t (&from)[max_line_marks]) {
  const long long start = offset_of(input);
  const std::uint64_t size = size_of(input);
  if (parts < 2 || start < 0 || size < split_size || size <= static_cast<std::uint64_t>(start)) return 0;
  const std::uint64_t first = static_cast<std::uint64_t>(start);
  const std::uint64_t data = size - first;
  std::uint64_t count = static_cast<std::uint64_t>(parts < max_read_parts ? parts : max_read_parts);
  const std::uint64_t smallest = split_size / 2;
  if (smallest > 0 && data / smallest < count) count = data / smallest < 2 ? 2 : data / smallest;
  for (std::uint64_t k = 1; k < count; ++k) from[k - 1] = first + data * k / count;
  return static_cast<int>(count - 1);
}

}  // namespace

void first_pass(TextIn& input, Header& header, Console& console, std::uint64_t split_size, int parts) {
  // 1. The header, its first 10501 characters.
  const bool comma_beyond = read_header(input, header);
  // 2. Variables: the commas of the header minus 1.
  int commas = 0;
  for (const char c : header.af)
    if (c == ',') ++commas;
  header.ncol = commas - 1;
  // 3. Data lines, to the end of the file, and the parts of a large table.
  std::uint64_t from[max_line_marks];
  const int offsets = part_offsets(input, split_size, parts, from);
  const long lines = count_lines(input, from, offsets, header.marks);
  // 4. They come in fours, one group a site.
  Refusal& why = header.refusal;
  why = {};
  why.data_lines = lines;
  why.variables = header.ncol;
  if (lines % 4 != 0) {
    why.check = Refusal::Check::line_count;
    report_failure(console, Say::not_multiple, Say::check_samples);
  }
  // 5. Sites, and the limits of the measurement table. A comma beyond the
  // characters kept would lose the variables after it without a word.
  if (comma_beyond) {
    why.check = Refusal::Check::header_too_long;
    report_failure(console, Say::header_too_long, Say::check_header);
  }
  if (header.ncol < 0) {
    why.check = Refusal::Check::no_comma;
    for (const char c : header.af) {
      why.semicolons += c == ';';
      why.tabs += c == '\t';
    }
    report_failure(console, Say::no_comma, Say::check_header);
  }
  if (header.ncol > max_variables) {
    why.check = Refusal::Check::too_many_variables;
    report_failure(console, Say::too_many_vars, Say::check_header);
  }
  if (lines / 4 > nd) {
    why.check = Refusal::Check::too_many_sites;
    report_failure(console, Say::too_many_sites, Say::check_samples);
  }
  // A header alone (or lone CR line ends, which make one line) holds no site.
  if (lines == 0) {
    why.check = Refusal::Check::no_data_lines;
    report_failure(console, Say::no_data_lines, Say::check_samples);
  }
  header.isam = static_cast<int>(lines);
  header.nsample = header.isam / 4;
}

void second_pass(TextIn& input, Header& header) {
  rewind_in(input);
  (void)read_header(input, header);
  header.npi = 0;
  for (int p = 1; p <= header_length; ++p)
    if (header.af[p - 1] == ',' && header.npi < max_commas) header.ikoma[++header.npi] = p;
}

}  // namespace velmaro
