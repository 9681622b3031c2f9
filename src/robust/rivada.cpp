#include "robust/rivada.h"

#include <cmath>

#include "platform/fmath.h"
#include "robust/levels.h"

namespace velmaro {

namespace {

// The square root of 2, in single precision.
constexpr float root2 = 1.4142135f;

// The winsorised residual: r pulled in to the bound b. A residual that is
// not a number stays so.
float winsor(float residual, float b) {
  float w = residual;
  if (residual > b) w = b;
  if (residual < -b) w = -b;
  return w;
}

// The states of a level live in a ring of remembered_states + 1 slots: the
// state after pass n in slot n mod 17, its scale beside its centres.
float* state_slot(RobustWork& w, int n, float scale) {
  const int slot = n % (remembered_states + 1);
  w.state_scale[slot] = scale;
  return w.state_centres[slot];
}

// The length of the cycle when state n (already kept) equals one of the
// sixteen states before it, or 0. Scales are compared first; centres only
// when a scale repeats.
int state_repeats(const RobustWork& w, int n, int centres) {
  const int now = n % (remembered_states + 1);
  for (int back = 1; back <= remembered_states && back <= n; ++back) {
    const int slot = (n - back) % (remembered_states + 1);
    if (!(w.state_scale[slot] == w.state_scale[now])) continue;
    int k = 0;
    while (k < centres && w.state_centres[slot][k] == w.state_centres[now][k]) ++k;
    if (k == centres) return back;
  }
  return 0;
}

// The stop test of every level after pass n, which left the scale `as`
// where it was `as1` before (the geochemical level has put `as` in `as1`
// already when the change was within its tolerance: `tolerated`). Keeps
// state n by `keep` when the level goes on, and records how it ended.
template <class Keep>
bool level_ends(const RobustWork& w, int n, float as, float as1, bool tolerated, int centres,
                RobustLevel& level, Keep keep) {
  if (level_stops(n, as, as1, tolerated, level)) return true;
  keep();
  return level_cycles(state_repeats(w, n, centres), level);
}

// Keeps the centres of the analytical level (the sample centres) as state n.
void keep_samples(RobustWork& w, int n, float scale, const Anova& r, int nlabs, int nbatch) {
  float* out = state_slot(w, n, scale);
  for (int i = 1; i <= nlabs; ++i)
    for (int j = 1; j <= nbatch; ++j) *out++ = r.batch(i, j);
}

void keep_sites(RobustWork& w, int n, float scale, const Anova& r, int nlabs) {
  float* out = state_slot(w, n, scale);
  for (int i = 1; i <= nlabs; ++i) *out++ = r.labs[i];
}

void keep_mean(RobustWork& w, int n, float scale, const Anova& r) { *state_slot(w, n, scale) = r.am; }

// 1. Analytical level: the analyses about their sample centres.
float analytical_level(const Design& d, Anova& r, RobustWork& w) {
  const int nlabs = d.nlabs(), nbatch = d.nbatch(), nreps = d.nreps();
  float as = analytical_start(d, r, w);
  const LevelFactors f = analytical_factors(d);
  const float c1 = f.bound, divisor = f.divisor, fnreps = f.count;
  const int centres = nlabs * nbatch;

  int n = 0;
  keep_samples(w, 0, as, r, nlabs, nbatch);
  no_pass(w.level[0]);
  while (!std::isnan(as)) {
    const float as1 = as;
    const float b = c1 * as;
    float sum2 = 0.0f;
    const float* x = d.site(1);  // site by site, sample by sample (Design)
    for (int i = 1; i <= nlabs; ++i)
      for (int j = 1; j <= nbatch; ++j) {
        float& sum = w.wbatch[(i - 1) * nbatch + (j - 1)];
        sum = 0.0f;
        for (int k = 1; k <= nreps; ++k) {
          const float v = winsor(*x++ - r.batch(i, j), b);
          sum = v + sum;
          sum2 = v * v + sum2;
        }
      }
    as = std::sqrt(sum2 / divisor);
    for (int i = 1; i <= nlabs; ++i)
      for (int j = 1; j <= nbatch; ++j) r.batch(i, j) = r.batch(i, j) + w.wbatch[(i - 1) * nbatch + (j - 1)] / fnreps;
    ++n;
    if (level_ends(w, n, as, as1, false, centres, w.level[0],
                   [&] { keep_samples(w, n, as, r, nlabs, nbatch); }))
      break;
  }
  return as;
}

// 2. Sampling level: the sample centres about their site centres.
float sampling_level(const Design& d, Anova& r, RobustWork& w) {
  const int nlabs = d.nlabs(), nbatch = d.nbatch();
  float as = sampling_start(d, r, w);
  const LevelFactors f = sampling_factors(d);
  const float c2 = f.bound, divisor = f.divisor, fnbatch = f.count;

  int n = 0;
  keep_sites(w, 0, as, r, nlabs);
  no_pass(w.level[1]);
  while (!std::isnan(as)) {
    const float as1 = as;
    const float b = c2 * as;
    float sum2 = 0.0f;
    for (int i = 1; i <= nlabs; ++i) {
      w.wlab[i] = 0.0f;
      for (int j = 1; j <= nbatch; ++j) {
        const float v = winsor(r.batch(i, j) - r.labs[i], b);
        w.wbatch[(i - 1) * nbatch + (j - 1)] = v;
        w.wlab[i] = v + w.wlab[i];
        sum2 = v * v + sum2;
      }
    }
    for (int i = 1; i <= nlabs; ++i) r.labs[i] = r.labs[i] + w.wlab[i] / fnbatch;
    as = std::sqrt(sum2 / divisor);
    ++n;
    if (level_ends(w, n, as, as1, false, nlabs, w.level[1], [&] { keep_sites(w, n, as, r, nlabs); }))
      break;
  }
  return as;
}

// 3. Geochemical level: the site centres about the grand mean.
float geochemical_level(const Design& d, Anova& r, RobustWork& w) {
  const int nlabs = d.nlabs();
  float as = geochemical_start(d, r, w);
  const LevelFactors f = geochemical_factors(d);
  const float c3 = f.bound, divisor = f.divisor, fnlabs = f.count;

  int n = 0;
  keep_mean(w, 0, as, r);
  no_pass(w.level[2]);
  while (!std::isnan(as)) {
    float as1 = as;
    const float b = c3 * as;
    float sum1 = 0.0f;
    float sum2 = 0.0f;
    for (int i = 1; i <= nlabs; ++i) {
      const float v = winsor(r.labs[i] - r.am, b);
      w.wlab[i] = v;
      sum1 = v + sum1;
      sum2 = v * v + sum2;
    }
    as = std::sqrt(sum2 / divisor);
    r.am = r.am + sum1 / fnlabs;
    const bool tolerated = within_tolerance(as, as1);
    ++n;
    if (level_ends(w, n, as, as1, tolerated, 1, w.level[2], [&] { keep_mean(w, n, as, r); }))
      break;
  }
  return as;
}

}  // namespace

float analytical_start(const Design& d, const Anova& r, RobustWork& w) {
  // The sites' analyses lie side by side (Design): one walk through them.
  int l = 0;
  const float* x = d.site(1);
  for (int i = 1; i <= d.nlabs(); ++i)
    for (int j = 1; j <= d.nbatch(); ++j)
      for (int k = 1; k <= d.nreps(); ++k) w.ws[++l] = std::fabs(*x++ - r.batch(i, j));
  float as = median(w.ws + 1, l, w.median);
  if (as <= 0.0f) as = std::sqrt(r.mse);
  return as;
}

LevelFactors analytical_factors(const Design& d) {
  const int nlabs = d.nlabs(), nbatch = d.nbatch(), nreps = d.nreps();
  const float c1 = winsor_c * std::sqrt((static_cast<float>(nreps) - 1.0f) / static_cast<float>(nreps));
  const float divisor = ((static_cast<float>(nreps - 1) * beta) * static_cast<float>(nbatch)) *
                        static_cast<float>(nlabs);
  return {c1, divisor, static_cast<float>(nreps)};
}

float sampling_start(const Design& d, Anova& r, RobustWork& w) {
  const int nlabs = d.nlabs(), nbatch = d.nbatch();
  for (int i = 1; i <= nlabs; ++i) {
    for (int j = 1; j <= nbatch; ++j) w.ws[j] = r.batch(i, j);
    r.labs[i] = median(w.ws + 1, nbatch, w.median);
  }
  for (int i = 1; i <= nlabs; ++i)
    for (int j = 1; j <= nbatch; ++j) w.ws[(i - 1) * nbatch + j] = std::fabs(r.batch(i, j) - r.labs[i]);
  float as = 1.483f * median(w.ws + 1, nlabs * nbatch, w.median);
  if (as <= 0.0f) as = std::sqrt(r.msb / static_cast<float>(d.nreps()));
  return as;
}

LevelFactors sampling_factors(const Design& d) {
  const int nlabs = d.nlabs(), nbatch = d.nbatch();
  const float c2 = winsor_c * std::sqrt((static_cast<float>(nbatch) - 1.0f) / static_cast<float>(nbatch));
  const float divisor = static_cast<float>(nbatch - 1) * (static_cast<float>(nlabs) * beta);
  return {c2, divisor, static_cast<float>(nbatch)};
}

float geochemical_start(const Design& d, Anova& r, RobustWork& w) {
  const int nlabs = d.nlabs();
  r.am = median(r.labs + 1, nlabs, w.median);
  for (int i = 1; i <= nlabs; ++i) w.ws[i] = std::fabs(r.labs[i] - r.am);
  float as = 1.483f * median(w.ws + 1, nlabs, w.median);
  if (as <= 0.0f) as = std::sqrt(r.msl / static_cast<float>(d.nbatch() * d.nreps()));
  return as;
}

LevelFactors geochemical_factors(const Design& d) {
  const float fnlabs = static_cast<float>(d.nlabs());
  const float c3 = winsor_c * std::sqrt((fnlabs - 1.0f) / fnlabs);
  const float divisor = beta * static_cast<float>(d.nlabs() - 1);
  return {c3, divisor, fnlabs};
}

void robust_components(const Design& d, Anova& r, const float (&as)[3]) {
  const int nbatch = d.nbatch(), nreps = d.nreps();
  const float fnreps = static_cast<float>(nreps);
  r.mse = as[0] * as[0];
  r.msb = (fnreps * as[1]) * as[1];
  r.msl = static_cast<float>(nbatch) * ((as[2] * as[2]) * fnreps);

  // Components, as in the classical analysis: a negative or undefined
  // difference of mean squares gives a component of zero.
  r.se = std::sqrt(r.mse);
  float a = pos(r.msb - r.mse) / fnreps;
  r.sb = std::sqrt(a);
  a = pos(r.msl - r.msb) / static_cast<float>(nbatch * nreps);
  r.sl = std::sqrt(a);
  r.sm = r.se * r.se + r.sb * r.sb;
  r.smo = std::sqrt(r.sm);
}

void rivada(const Design& d, Anova& r, RobustWork& w) {
  float as[3];
  as[0] = analytical_level(d, r, w);
  as[1] = sampling_level(d, r, w);
  as[2] = geochemical_level(d, r, w);
  for (int k = 0; k < 3; ++k) w.scale[k] = as[k];
  robust_components(d, r, as);
}

void robust_figures(const Anova& r, const RobustWork& w, float cf, RobustResult& out) {
  out.am = r.am;
  out.msl = r.msl;
  out.msb = r.msb;
  out.mse = r.mse;
  components(r, out.sd, out.var);
  // The total variance from the squares of the deviations; the measurement
  // share is the sum of the sampling and the analytical share.
  const float sr = (r.sl * r.sl + r.sb * r.sb) + r.se * r.se;
  out.share[geochemical] = ((r.sl * r.sl) / sr) * 100.0f;
  out.share[sampling] = ((r.sb * r.sb) / sr) * 100.0f;
  out.share[analytical] = ((r.se * r.se) / sr) * 100.0f;
  out.share[measurement] = out.share[sampling] + out.share[analytical];
  // The uncertainty of one sample, and the relative forms in percent of the
  // robust mean.
  const float u = std::sqrt(r.se * r.se + r.sb * r.sb);
  out.urel[0] = ((cf * std::sqrt(r.sb * r.sb)) * 100.0f) / r.am;
  out.urel[1] = ((cf * std::sqrt(r.se * r.se)) * 100.0f) / r.am;
  out.urel[2] = ((cf * u) * 100.0f) / r.am;
  out.sd_total = std::sqrt(sr);
  out.u = u;
  out.eu = cf * u;
  out.eu_rel = (u * (100.0f * cf)) / r.am;
  // The mean of a site's four measurements.
  out.u_site = u / root2;
  out.eu_site_rel = ((u / root2) * (100.0f * cf)) / r.am;
  for (int k = 0; k < 3; ++k) {
    out.level[k] = w.level[k];
    out.scale[k] = w.scale[k];
  }
}

}  // namespace velmaro
