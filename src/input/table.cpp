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

// Where the middle line is looked for: the first line that begins in the
// second half of the data lines' bytes; nowhere in a table smaller than
// split_size.
std::uint64_t middle_of_data(const TextIn& input, std::uint64_t split_size) {
  constexpr std::uint64_t nowhere = ~std::uint64_t{0};
  const long long start = offset_of(input);
  const std::uint64_t size = size_of(input);
  if (start < 0 || size < split_size || size <= static_cast<std::uint64_t>(start)) return nowhere;
  const std::uint64_t first = static_cast<std::uint64_t>(start);
  return first + (size - first) / 2;
}

}  // namespace

void first_pass(TextIn& input, Header& header, Console& console, std::uint64_t split_size) {
  // 1. The header, its first 10501 characters.
  const bool comma_beyond = read_header(input, header);
  // 2. Variables: the commas of the header minus 1.
  int commas = 0;
  for (const char c : header.af)
    if (c == ',') ++commas;
  header.ncol = commas - 1;
  // 3. Data lines, to the end of the file, and the middle of a large table.
  const long lines = count_lines(input, middle_of_data(input, split_size), header.middle);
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
