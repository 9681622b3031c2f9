#include "intervals/table_replicates.h"

#include <algorithm>
#include <cmath>

#include "intervals/bootstrap.h"
#include "robust/median.h"

namespace velmaro {

namespace {

// Draws replicate b's sites into rd, as bootstrap_robust draws them from
// the whole design: n draws from the replicate's own stream, each copying a
// whole site, values and logarithms.
void resample(const BootstrapSlot& s, std::uint64_t seed, int b, Design& rd, int* drawn, int* order) {
  const int n = s.nlabs;
  const int per = s.nbatch * s.nreps;
  rd.set_shape(n, s.nbatch, s.nreps);
  std::fill(drawn, drawn + n, 0);
  SplitMix64 g = replicate_stream(seed, static_cast<std::uint64_t>(b));
  for (int i = 1; i <= n; ++i) {
    const int site = static_cast<int>(draw_below(g, static_cast<std::uint64_t>(n)));
    ++drawn[site];
    order[i - 1] = site;
    const std::size_t from = static_cast<std::size_t>(site) * static_cast<std::size_t>(per);
    const float* v = &s.data[from];
    const float* l = &s.logs[from];
    if (s.counted_start) {
      // The logarithms go only into the classical analysis, which is then
      // made from the pieces (replicate_anova).
      std::copy(v, v + per, rd.site(i));
      continue;
    }
    std::copy(v, v + per, rd.site(i));
    std::copy(l, l + per, rd.site_ln(i));
  }
}


// What the robust analysis reads of anova's results for the replicate whose
// sites are the table's sites order[0 .. nlabs - 1]: the sample means and
// the site means, and the mean squares, each sum by the same operations in
// the same order as anova's (its pieces of one site are that site's in the
// whole table, as they come from the site's values alone).
void replicate_anova(const BootstrapSlot& s, const int* order, Anova& r) {
  const int nlabs = s.nlabs, nbatch = s.nbatch, nreps = s.nreps;
  const float fnreps = static_cast<float>(nreps);
  const float fnbatch = static_cast<float>(nbatch);
  const std::size_t nb = static_cast<std::size_t>(nbatch);
  const std::size_t per = nb * static_cast<std::size_t>(nreps);
  r.set_samples(nbatch);
  for (int i = 1; i <= nlabs; ++i) {
    const std::size_t site = static_cast<std::size_t>(order[i - 1]);
    const float* means = &s.site_batch[site * nb];
    for (int j = 1; j <= nbatch; ++j) r.batch(i, j) = means[j - 1];
    r.labs[i] = s.site_mean[site];
  }
  between_sites(r, nlabs, fnbatch, fnreps);
  float sum = 0.0f;
  for (int i = 0; i < nlabs; ++i) {
    const float* q = &s.sample_squares[static_cast<std::size_t>(order[i]) * nb];
    for (std::size_t j = 0; j < nb; ++j) sum = sum + q[j];
  }
  r.ssb = fnreps * sum;
  sum = 0.0f;
  for (int i = 0; i < nlabs; ++i) {
    const float* q = &s.analysis_squares[static_cast<std::size_t>(order[i]) * per];
    for (std::size_t e = 0; e < per; ++e) sum = sum + q[e];
  }
  r.sse = sum;
  mean_squares(r, nlabs, nbatch, nreps, false);
}

// analytical_start of a replicate whose sites were drawn `drawn` times,
// from the whole table's sorted residuals: median's middle slots (the
// residuals are numbers, not below +0, so the slots hold them in ascending
// order, and equal ones have equal bits), then the same fall-back.
float counted_start(const BootstrapSlot& s, const int* drawn, const Anova& r) {
  const long n = static_cast<long>(s.residuals.size());
  const long n2 = n / 2;
  float lower = 0.0f, upper = 0.0f;
  long at = 0;  // the slots before this residual's
  for (long e = 0; e < n; ++e) {
    const long times = drawn[s.residual_site[static_cast<std::size_t>(e)]];
    if (times == 0) continue;
    const float v = s.residuals[static_cast<std::size_t>(e)];
    if (at <= n2 - 1 && n2 - 1 < at + times) lower = v;
    if (at <= n2 && n2 < at + times) {
      upper = v;
      break;
    }
    at += times;
  }
  float as = n % 2 != 0 ? upper : 0.5f * (lower + upper);
  if (as <= 0.0f) as = std::sqrt(r.mse);
  return as;
}

}  // namespace


void analyse_batch(BootstrapSlot& s, std::uint64_t seed, float cf, int b0, int count,
                   BootstrapStore& x) {
  Anova* r[lane_count] = {};
  RobustWork* w[lane_count] = {};
  for (int m = 0; m < count; ++m) {
    resample(s, seed, b0 + m, x.d, x.drawn, x.order);
    if (s.counted_start) replicate_anova(s, x.order, x.r[m]);
    else anova(x.d, x.r[m]);
    if (s.counted_start) take_lane(x.d, x.r[m], counted_start(s, x.drawn, x.r[m]), m, x.lw);
    else take_lane(x.d, x.r[m], x.w[m], m, x.lw);
    r[m] = &x.r[m];
    w[m] = &x.w[m];
  }
  rivada_taken_lanes(x.d, r, w, count, x.lw);
  for (int m = 0; m < count; ++m) {
    const RobustFigures f = replicate_figures(x.r[m], x.w[m], cf);
    float* out = &s.values[static_cast<std::size_t>(b0 + m) * kept_figures];
    out[0] = f.smo;
    out[1] = f.urel;
    out[2] = f.share_l;
    out[3] = f.share_b;
    out[4] = f.share_e;
  }
}

}  // namespace velmaro
