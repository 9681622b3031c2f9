/*
 * Takes a table already parsed in memory through staging and analysis. If any variable's design is
 * not whole, the values stay where they are and the design loop works straight from them.
 * Otherwise they are copied into the run's big tables, written to the work files and read back by
 * the variable loop. Either way the names are first joined into one line, from which the file
 * stems are made.
 */
#include "driver/read_run.h"

#include <algorithm>

#include "driver/variable_loop.h"
#include "platform/fail.h"
#include "platform/fmath.h"
#include "platform/memory.h"
#include "platform/worker.h"
#include "staging/workfiles.h"

namespace velmaro {

void read_all(TextIn& in, std::string& bytes) {
  bytes.clear();
  // The size only saves reallocations; the loop below decides how much is read.
  const std::uint64_t size = size_of(in);
  if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
  while (refill(in, 1) > 0) {
    bytes.append(in.cur, static_cast<std::size_t>(in.end - in.cur));
    // Marks the buffer as used up, so that the next refill brings new bytes.
    in.cur = in.end;
  }
  // The loop ends alike at the end of the file and on an error; only this flag tells them apart.
  if (in.failed) fail(IoError::read_failed, name_of(in));
}

void name_line(const std::vector<std::string>& names, NameLine& out) {
  out.text.clear();
  // Entry 0 stays 0, so each name lies between two neighbouring entries: Cu and Zn give "Cu,Zn,"
  // with ikoma = {0, 3, 6}.
  out.ikoma.assign(names.size() + 1, 0);
  for (std::size_t j = 0; j < names.size(); ++j) {
    out.text += names[j];
    out.text += ',';
    out.ikoma[j + 1] = static_cast<int>(out.text.size());
  }
}

namespace {

// Writes only rows first to last of both tables, so workers given separate blocks never touch the
// same row. The big tables count from 1, the table read from 0 for sites and variables.
void fill_sites(const TableRead& t, MeasurementTable& a, MeasurementTable& aln, int first, int last) {
  const int ncol = static_cast<int>(t.names.size());
  for (int i = first; i <= last; ++i)
    for (int k = 1; k <= ncol; ++k)
      for (int j = 1; j <= 4; ++j) {
        const float x = t.value(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(k - 1), j);
        a[i][k][j] = x;
        aln[i][k][j] = log_f(x);
      }
}

}  // namespace

void fill_tables(const TableRead& t, MeasurementTable& a, MeasurementTable& aln, WorkerPool& pool) {
  // The sites in blocks shared by the workers: the logarithms are most of
  // the work. Their floating-point flags join the caller's.
  constexpr int block = 64;
  const int nsample = static_cast<int>(t.sites.size());
  // The division rounds up: 130 sites make 3 parts, the last covering sites 129 to 130.
  share_parts(pool, (nsample + block - 1) / block, [&t, &a, &aln, nsample](int b) {
    fill_sites(t, a, aln, b * block + 1, std::min(nsample, (b + 1) * block));
  });
}

void analyse_read_table(Run& r, TableRead& t) {
  const int ncol = static_cast<int>(t.names.size());
  const int nsample = static_cast<int>(t.sites.size());
  r.header.ncol = ncol;
  r.header.nsample = nsample;
  r.header.isam = 4 * nsample;
  if (!t.every_design_whole()) {
    NameLine& names = r.names;
    name_line(t.names, names);
    std::vector<std::string_view> raw;
    for (int j = 1; j <= ncol; ++j) raw.push_back(raw_name(names.text.c_str(), names.ikoma.data(), j));
    r.stems = file_stems(raw, r.keep_stems_apart);
    close_in(r.input);
    std::vector<double> sd = r.analytical_sd;
    // Variables without an entry get NaN, meaning none, since the design loop indexes this by
    // variable.
    sd.resize(t.names.size(), __builtin_nan(""));
    design_loop(r.phase2, r.design_work, t, r.stems, r.cf, r.cl, sd, r.design_hook);
    return;
  }

  // 1. The measurement table and its logarithms, as the dialogue's value
  //    reader leaves them for the same values.
  if (2 * (ncol + 1) >= md) {
    // Rows are numbered from 1, so nsample sites reach into nsample + 1 rows.
    const std::size_t rows = sizeof r.a2[0] * static_cast<std::size_t>(nsample + 1);
    prefer_large_pages(&r.a2, rows);
    prefer_large_pages(&r.a2ln, rows);
  }
  fill_tables(t, r.a2, r.a2ln, r.pool);
  // Swapping with an empty vector frees the memory, which clear() would not. From here on the
  // values are read from r.a2 only.
  std::vector<float>().swap(t.values);

  // 2. The work files, from the names as the header would give them.
  NameLine& names = r.names;
  name_line(t.names, names);
  open_out(r.anov, anov_name);
  open_out(r.anovln, anovln_name);
  std::vector<std::string_view> raw;
  for (int j = 1; j <= ncol; ++j) raw.push_back(raw_name(names.text.c_str(), names.ikoma.data(), j));
  r.stems = file_stems(raw, r.keep_stems_apart);
  printf(r.stems, r.control);
  printe(r.a2, r.a2ln, nsample, ncol, names.text.c_str(), names.ikoma.data(), r.anov, r.anovln,
         r.value_lines, r.written_digests, r.pool);
  // Both files must be complete on closing, because the variable loop opens them again for
  // reading.
  close_out(r.anov);
  close_out(r.anovln);
  close_in(r.input);

  // 3. The analysis of every variable.
  r.phase2.written = {&r.a2, &r.a2ln, 0, &r.written_digests};
  variable_loop(r.phase2, r.pool, nsample, ncol, r.cf, r.cl);
}

}  // namespace velmaro
