#include "staging/load.h"

#include <algorithm>
#include <cstdint>

#include "platform/bits.h"
#include "text/fields.h"

namespace velmaro {

namespace {

using SiteValues = float[mbatch + 1][mrep + 1];

// A site's four values, in the order of its line, into sample 1 analysis 1
// and 2, sample 2 analysis 1 and 2.
void put_site(const float* v, SiteValues& site) {
  site[1][1] = v[0];
  site[1][2] = v[1];
  site[2][1] = v[2];
  site[2][2] = v[3];
}

// One free-format read of a site's four values into sample 1 analysis 1
// and 2, sample 2 analysis 1 and 2. A null value keeps what the slot held
// for the variable before (`before`).
ReadResult load_site(TextIn& in, const SiteValues& before, SiteValues& site) {
  float values[4] = {before[1][1], before[1][2], before[2][1], before[2][2]};
  const ReadResult r = read_free(in, values, 4);
  put_site(values, site);
  return r;
}

// Takes the site's line as written when it holds exactly the text of its
// four values `written` (see Written); returns whether it did.
bool take_written_site(TextIn& in, const float* written, SiteValues& site) {
  for (int k = 0; k < 4; ++k)
    if (!reads_back_plain(written[k])) return false;
  char line[value_line_width];
  const int n = free_floats(line, written, 4);
  if (!take_line_if(in, line, static_cast<std::size_t>(n))) return false;
  put_site(written, site);
  return true;
}

// Takes the lines of sites first..last (block b) at once when they hold
// exactly the text written for them, from column j of `written`: when
// `digests` are given, when their bytes have the block's digest, else when
// they are the block's lines formatted again here into `block`. Returns
// whether it did (see take_written_site).
bool take_written_sites(TextIn& in, const MeasurementTable& written, const BlockDigests* digests, int j,
                        int first, int last, SiteValues* sites, char* block) {
  const auto lines = static_cast<std::size_t>(last - first + 1);
  const std::size_t n = lines * written_line_width;
  if (digests != nullptr) {
    const int b = (first - 1) / site_block;
    if (!digests->plain[b] || !take_lines_if_digest(in, digests->digest[b], n, last - first + 1)) return false;
  } else {
    if (!format_block(written, j, first, last, block)) return false;
    if (!take_lines_if(in, block, n, last - first + 1)) return false;
  }
  for (int i = first; i <= last; ++i) {
    prefetch_site(written, j, i + prefetch_distance);
    put_site(&written[i][j][1], sites[i]);
  }
  return true;
}

}  // namespace

void shape_design(Design& d, int nsample) {
  d.nlabs = nsample;
  d.nbatch = 2;
  d.nreps = 2;
}

void clear_design(Design& d, int nsample) {
  shape_design(d, nsample);
  for (int i = 1; i <= nsample; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) d.data[i][j][k] = d.dataln[i][j][k] = 0.0f;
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
  for (int first = 1; first <= d.nlabs; first += site_block) {
    const int last = std::min(first + site_block - 1, d.nlabs);
    const bool values_taken =
        written.values != nullptr &&
        take_written_sites(anov, *written.values, values_digests, j, first, last, d.data, l.block);
    const bool logs_taken =
        written.logs != nullptr &&
        take_written_sites(anovln, *written.logs, logs_digests, j, first, last, d.dataln, l.block);
    if (values_taken && logs_taken) continue;
    for (int i = first; i <= last; ++i) {
      l.file = &anov;
      if (!values_taken && (written.values == nullptr ||
                            !take_written_site(anov, &(*written.values)[i][j][1], d.data[i]))) {
        l.result = load_site(anov, before.data[i], d.data[i]);
        if (l.result.status != ReadStatus::ok) return;
      }
      l.file = &anovln;
      if (!logs_taken && (written.logs == nullptr ||
                          !take_written_site(anovln, &(*written.logs)[i][j][1], d.dataln[i]))) {
        l.result = load_site(anovln, before.dataln[i], d.dataln[i]);
        if (l.result.status != ReadStatus::ok) return;
      }
    }
  }
  l.stop = Loaded::Stop::none;
}

}  // namespace velmaro
