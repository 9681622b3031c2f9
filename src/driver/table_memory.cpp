/*
 * Checks designs against the big measurement tables and gives large work areas back to the system
 * once the main run is done. The bootstrap step saves the columns it needs in a compact buffer
 * before releasing those tables, then rebuilds one design after another from it.
 */
#include "driver/table_memory.h"

#include <cstddef>

#include "platform/bits.h"
#include "platform/fmath.h"
#include "platform/memory.h"

namespace velmaro {

bool design_of_column(const Design& d, const MeasurementTable& a, const MeasurementTable& aln, int column) {
  if (d.nbatch() != 2 || d.nreps() != 2) return false;
  for (int i = 1; i <= d.nlabs(); ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        // Sample 2, analysis 1 is position 3. Comparing bits rather than values tells 0 from -0
        // and lets a NaN match itself.
        const int position = (j - 1) * 2 + k;
        if (bits_of(d.x(i, j, k)) != bits_of(a[i][column][position]) ||
            bits_of(d.ln(i, j, k)) != bits_of(aln[i][column][position]))
          return false;
      }
  return true;
}

namespace {

void release_design(Design& d) {
  release_pages(d.value_storage(), d.held_bytes());
  release_pages(d.log_storage(), d.held_bytes());
}

void release_anova(Anova& a) {
  release_pages(a.batch_storage(), Anova::storage_bytes);
  release_pages(a.batchln_storage(), Anova::storage_bytes);
}

}  // namespace

void release_work_space(Phase2& p) {
  for (VariableGroup& g : p.group) {
    for (Design& d : g.design) release_design(d);
    for (Anova& a : g.anova) release_anova(a);
  }
  for (AnalysisWork& a : p.analysis) {
    release_pages(&a.lanes, sizeof a.lanes);
    for (RobustWork& w : a.work) release_pages(&w, sizeof w);
    for (Design& d : a.log_design) release_design(d);
    for (Anova& l : a.log_anova) release_anova(l);
  }
}

void bootstrap_after_run(Run& r, TableBootstrap& boot, const std::vector<int>& later, int nsample) {
  // These logarithms can go at once, as they are computed again from the values below.
  release_pages(&r.a2ln, sizeof r.a2ln);
  const std::size_t per = 4 * static_cast<std::size_t>(nsample);
  // Each variable's values lie together, four a site: with 10 sites, the second variable's site 2,
  // position 3 is at 40 + 4 + 2 = 46.
  std::vector<float> values(later.size() * per);
  for (std::size_t v = 0; v < later.size(); ++v)
    for (int i = 1; i <= nsample; ++i)
      for (int position = 1; position <= 4; ++position)
        values[v * per + 4 * static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(position - 1)] =
            r.a2[i][later[v] + 1][position];
  // Only after the copy above, which reads this table.
  release_pages(&r.a2, sizeof r.a2);
  // One design is borrowed from the design loop's work space and overwritten for each variable.
  Design& d = r.design_work.arrays;
  d.set_shape(nsample, 2, 2);
  for (std::size_t v = 0; v < later.size(); ++v) {
    const float* x = &values[v * per];
    for (int i = 1; i <= nsample; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 2; ++k, ++x) {
          d.x(i, j, k) = *x;
          d.ln(i, j, k) = log_f(*x);
        }
    boot.add(later[v], d);
  }
}

}  // namespace velmaro
