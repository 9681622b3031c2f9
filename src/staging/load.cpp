#include "staging/load.h"

namespace velmaro {

namespace {

// One free-format read of a site's four values into sample 1 analysis 1
// and 2, sample 2 analysis 1 and 2. A null value keeps what the slot held
// for the variable before (`before`).
ReadResult load_site(TextIn& in, const float (&before)[mbatch + 1][mrep + 1],
                     float (&site)[mbatch + 1][mrep + 1]) {
  float values[4] = {before[1][1], before[1][2], before[2][1], before[2][2]};
  const ReadResult r = read_free(in, values, 4);
  site[1][1] = values[0];
  site[1][2] = values[1];
  site[2][1] = values[2];
  site[2][2] = values[3];
  return r;
}

}  // namespace

void clear_design(Design& d, int nsample) {
  d.nlabs = nsample;
  d.nbatch = 2;
  d.nreps = 2;
  for (int i = 1; i <= nsample; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) d.data[i][j][k] = d.dataln[i][j][k] = 0.0f;
}

void load_variable(TextIn& anov, TextIn& anovln, const Design& before, Design& d, Loaded& l) {
  l.stop = Loaded::Stop::name;
  l.file = &anov;
  if (!read_text(anov, l.field, field_length)) return;
  l.file = &anovln;
  char skipped;
  if (!read_text(anovln, &skipped, 1)) return;
  l.stop = Loaded::Stop::values;
  for (int i = 1; i <= d.nlabs; ++i) {
    l.file = &anov;
    l.result = load_site(anov, before.data[i], d.data[i]);
    if (l.result.status != ReadStatus::ok) return;
    l.file = &anovln;
    l.result = load_site(anovln, before.dataln[i], d.dataln[i]);
    if (l.result.status != ReadStatus::ok) return;
  }
  l.stop = Loaded::Stop::none;
}

}  // namespace velmaro
