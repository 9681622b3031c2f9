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

// Takes the site's line as written when it holds exactly the text of its
// four values `written` (see Written); returns whether it did.
bool take_written_site(TextIn& in, const float* written, SiteValues site) {
  if (!plain_site(written)) return false;
  char line[value_line_width];
  const int n = free_floats(line, written, 4);
  if (!take_line_if(in, line, static_cast<std::size_t>(n))) return false;
  put_site(written, site);
  return true;
}

// How a block of sites' lines in a work file stands: taken whole (every
// line as written, every value plain), known to be as written (but some
// value not plain: those lines are read, the others passed over), or to be
// read line by line.
enum class Block { taken, known, read };

// Compares the lines of sites first..last (block b) with the text written
// for them, from column j of `written`: when `digests` are given, by the
// block's digest, else with the block's lines formatted again here into
// `block`; and takes them, into d's values or (with `logs`) its logarithms,
// when they are as written and all plain.
Block check_block(TextIn& in, const MeasurementTable& written, const BlockDigests* digests, int j, int first,
                  int last, Design& d, bool logs, char* block) {
  const long lines = last - first + 1;
  const std::size_t n = static_cast<std::size_t>(lines) * written_line_width;
  bool plain;
  bool same;
  if (digests != nullptr) {
    const int b = (first - 1) / site_block;
    plain = digests->plain[b];
    same = lines_have_digest(in, digests->digest[b], n);
  } else {
    plain = format_block(written, j, first, last, block);
    same = lines_are(in, block, n);
  }
  if (!same) return Block::read;
  if (!plain) return Block::known;
  pass_lines(in, n, lines);
  for (int i = first; i <= last; ++i) {
    prefetch_site(written, j, i + prefetch_distance);
    put_site(&written[i][j][1], logs ? d.site_ln(i) : d.site(i));
  }
  return Block::taken;
}

// Site i's line of one work file, in a block that is not taken whole: a line
// of a known block whose values are plain is passed over and taken as
// written; other lines are taken as written where they are (see
// take_written_site), else read. A read that does not end at its own line's
// end leaves the rest of the block to be read line by line.
ReadResult load_line(TextIn& in, Block& block, const MeasurementTable* written, int j, int i,
                     const float* before, SiteValues site) {
  if (block == Block::known) {
    const float* w = &(*written)[i][j][1];
    if (plain_site(w)) {
      pass_lines(in, written_line_width, 1);
      put_site(w, site);
      return {};
    }
    const long own_line = in.line + 1;
    const ReadResult r = load_site(in, before, site);
    if (in.line_open || in.line != own_line) block = Block::read;
    return r;
  }
  if (written != nullptr && take_written_site(in, &(*written)[i][j][1], site)) return {};
  return load_site(in, before, site);
}

}  // namespace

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
  const BlockDigests* const values_digests = written.digests != nullptr ? &written.digests->values[j] : nullptr;
  const BlockDigests* const logs_digests = written.digests != nullptr ? &written.digests->logs[j] : nullptr;
  for (int first = 1; first <= d.nlabs(); first += site_block) {
    const int last = std::min(first + site_block - 1, d.nlabs());
    Block values = Block::read;
    Block logs = Block::read;
    if (written.values != nullptr)
      values = check_block(anov, *written.values, values_digests, j, first, last, d, false, l.block);
    if (written.logs != nullptr)
      logs = check_block(anovln, *written.logs, logs_digests, j, first, last, d, true, l.block);
    if (values == Block::taken && logs == Block::taken) continue;
    for (int i = first; i <= last; ++i) {
      l.file = &anov;
      if (values != Block::taken) {
        l.result = load_line(anov, values, written.values, j, i, before.site(i), d.site(i));
        if (l.result.status != ReadStatus::ok) return;
      }
      l.file = &anovln;
      if (logs != Block::taken) {
        l.result = load_line(anovln, logs, written.logs, j, i, before.site_ln(i), d.site_ln(i));
        if (l.result.status != ReadStatus::ok) return;
      }
    }
  }
  l.stop = Loaded::Stop::none;
}

void load_part(TextIn& in, bool logs, const Design& before, Design& d, char* field, LoadedPart& part,
               const Written& written, char* block) {
  part.stop = Loaded::Stop::name;
  char skipped;
  if (!(logs ? read_text(in, &skipped, 1) : read_text(in, field, field_length))) return;
  part.stop = Loaded::Stop::values;
  part.result = ReadResult{};
  const int j = written.column;
  const MeasurementTable* const table = logs ? written.logs : written.values;
  const BlockDigests* const digests =
      written.digests == nullptr ? nullptr : logs ? &written.digests->logs[j] : &written.digests->values[j];
  for (int first = 1; first <= d.nlabs(); first += site_block) {
    const int last = std::min(first + site_block - 1, d.nlabs());
    Block state = Block::read;
    if (table != nullptr) state = check_block(in, *table, digests, j, first, last, d, logs, block);
    if (state == Block::taken) continue;
    for (int i = first; i <= last; ++i) {
      part.result = load_line(in, state, table, j, i, logs ? before.site_ln(i) : before.site(i),
                              logs ? d.site_ln(i) : d.site(i));
      if (part.result.status != ReadStatus::ok) {
        part.site = i;
        return;
      }
    }
  }
  part.stop = Loaded::Stop::none;
}

void join_parts(const LoadedPart& values, const LoadedPart& logs, const TextIn& anov, const TextIn& anovln,
                Loaded& l) {
  // Where each part stopped in load_variable's order: the name lines come
  // before every site's line (site 0), and at one site the values' file
  // comes first.
  const auto at = [](const LoadedPart& p) { return p.stop == Loaded::Stop::name ? 0 : p.site; };
  const bool logs_first =
      logs.stop != Loaded::Stop::none && (values.stop == Loaded::Stop::none || at(logs) < at(values));
  const LoadedPart& first = logs_first ? logs : values;
  l.stop = first.stop;
  l.file = logs_first || first.stop == Loaded::Stop::none ? &anovln : &anov;
  l.result = first.stop == Loaded::Stop::values ? first.result : ReadResult{};
}

}  // namespace velmaro
