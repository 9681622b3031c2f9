#include "staging/load.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/bits.h"
#include "text/fields.h"

namespace velmaro {

namespace {

// A site's four values in a 2 x 2 design (Design::site): sample 1
// analysis 1 and 2, sample 2 analysis 1 and 2.
using SiteValues = float*;

// The sites of one of a design's arrays (values or logarithms): sites[i] is
// site i's values.
struct SiteRows {
  float* first;       // site 1
  std::size_t width;  // values a site
  SiteValues operator[](int i) const { return first + static_cast<std::size_t>(i - 1) * width; }
};

SiteRows value_rows(Design& d) {
  return {d.site(1), static_cast<std::size_t>(d.nbatch() * d.nreps())};
}
SiteRows log_rows(Design& d) {
  return {d.site_ln(1), static_cast<std::size_t>(d.nbatch() * d.nreps())};
}

// A site's four values, in the order of its line, into sample 1 analysis 1
// and 2, sample 2 analysis 1 and 2.
void put_site(const float* v, SiteValues site) {
  site[0] = v[0];
  site[1] = v[1];
  site[2] = v[2];
  site[3] = v[3];
}

// One free-format read of a site's four values into sample 1 analysis 1
// and 2, sample 2 analysis 1 and 2. A null value keeps what the slot held
// for the variable before (`before`).
ReadResult load_site(TextIn& in, const float* before, SiteValues site) {
  float values[4] = {before[0], before[1], before[2], before[3]};
  const ReadResult r = read_free(in, values, 4);
  put_site(values, site);
  return r;
}

// Whether reading a free-format item of x gives x back without a flag: a
// normal number or a zero.
bool reads_back_plain(float x) {
  const std::uint32_t exponent = bits_of(x) & exponent_mask;
  return exponent != exponent_mask && (exponent != 0 || (bits_of(x) & fraction_mask) == 0);
}

// Takes the site's line as written when it holds exactly the text of its
// four values `written` (see Written); returns whether it did.
bool take_written_site(TextIn& in, const float* written, SiteValues site) {
  for (int k = 0; k < 4; ++k)
    if (!reads_back_plain(written[k])) return false;
  char line[value_line_width];
  const int n = free_floats(line, written, 4);
  if (!take_line_if(in, line, static_cast<std::size_t>(n))) return false;
  put_site(written, site);
  return true;
}

static_assert(site_block * written_line_width <= in_buffer_size, "a block of lines fits the buffer");

// Formats sites first..last of column j of t as written, into text; returns
// whether their values are all plain.
bool format_block(const MeasurementTable& t, int j, int first, int last, char* text) {
  bool plain = true;
  char* p = text;
  for (int i = first; i <= last; ++i) {
    prefetch_site(t, j, i + prefetch_distance);
    const float* w = &t[i][j][1];
    for (int k = 0; k < 4; ++k) plain = plain && reads_back_plain(w[k]);
    p += free_floats(p, w, 4);
    *p++ = '\r';
    *p++ = '\n';
  }
  return plain;
}

// Takes the lines of sites first..last at once when they hold exactly the
// text written for them, from column j of `written` (formatted before in
// `preformatted` when given, else here into `block`); returns whether it did
// (see take_written_site).
bool take_written_sites(TextIn& in, const MeasurementTable& written, const WrittenLines* preformatted, int j,
                        int first, int last, SiteRows sites, char* block) {
  const auto lines = static_cast<std::size_t>(last - first + 1);
  const char* text;
  if (preformatted != nullptr) {
    if (!preformatted->plain[(first - 1) / site_block]) return false;
    text = preformatted->text + static_cast<std::size_t>(first - 1) * written_line_width;
  } else {
    if (!format_block(written, j, first, last, block)) return false;
    text = block;
  }
  if (!take_lines_if(in, text, lines * written_line_width, last - first + 1)) return false;
  for (int i = first; i <= last; ++i) {
    prefetch_site(written, j, i + prefetch_distance);
    put_site(&written[i][j][1], sites[i]);
  }
  return true;
}

}  // namespace

void format_written(const MeasurementTable& t, int j, int nsample, WrittenLines& lines) {
  for (int first = 1, b = 0; first <= nsample; first += site_block, ++b) {
    const int last = std::min(first + site_block - 1, nsample);
    lines.plain[b] = format_block(t, j, first, last,
                                  lines.text + static_cast<std::size_t>(first - 1) * written_line_width);
  }
}

void shape_design(Design& d, int nsample) { d.set_shape(nsample, 2, 2); }

void clear_design(Design& d, int nsample) {
  shape_design(d, nsample);
  for (int i = 1; i <= nsample; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) d.x(i, j, k) = d.ln(i, j, k) = 0.0f;
}

void load_variable(TextIn& anov, TextIn& anovln, const Design& before, Design& d, Loaded& l,
                   const Written& written) {
  l.stop = Loaded::Stop::name;
  l.file = &anov;
  if (!read_text(anov, l.field, field_length)) return;
  l.file = &anovln;
  char skipped;
  if (!read_text(anovln, &skipped, 1)) return;
  l.stop = Loaded::Stop::values;
  l.result = ReadResult{};
  // The sites in blocks: a block whose lines in a file are all as written
  // is taken whole; in the other file, or where neither is, the block's
  // lines are taken or read one by one, in the order of the reading. A
  // block taken whole holds no stop, so the first stop is the same.
  const int j = written.column;
  for (int first = 1; first <= d.nlabs(); first += site_block) {
    const int last = std::min(first + site_block - 1, d.nlabs());
    const bool values_taken =
        written.values != nullptr &&
        take_written_sites(anov, *written.values, written.preformatted[0], j, first, last, value_rows(d), l.block);
    const bool logs_taken =
        written.logs != nullptr &&
        take_written_sites(anovln, *written.logs, written.preformatted[1], j, first, last, log_rows(d), l.block);
    if (values_taken && logs_taken) continue;
    for (int i = first; i <= last; ++i) {
      l.file = &anov;
      if (!values_taken && (written.values == nullptr ||
                            !take_written_site(anov, &(*written.values)[i][j][1], d.site(i)))) {
        l.result = load_site(anov, before.site(i), d.site(i));
        if (l.result.status != ReadStatus::ok) return;
      }
      l.file = &anovln;
      if (!logs_taken && (written.logs == nullptr ||
                          !take_written_site(anovln, &(*written.logs)[i][j][1], d.site_ln(i)))) {
        l.result = load_site(anovln, before.site_ln(i), d.site_ln(i));
        if (l.result.status != ReadStatus::ok) return;
      }
    }
  }
  l.stop = Loaded::Stop::none;
}

}  // namespace velmaro
