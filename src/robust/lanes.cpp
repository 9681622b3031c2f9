#include "robust/lanes.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "robust/levels.h"

namespace velmaro {

namespace {

// One level's lanes: their scales now and before the pass, and which of
// them still make passes. A lane that is not live holds zeros in the work
// arrays and 1 as its scale in the bound, so its passes raise no flag.
struct Lanes {
  int count;
  float as[lane_count];
  float as1[lane_count];
  bool live[lane_count];

  bool any() const {
    for (int k = 0; k < count; ++k)
      if (live[k]) return true;
    return false;
  }
};

// The winsorised residuals, as rivada's winsor: a residual above b is b,
// then a residual below -b is -b, and a NaN residual stays NaN (it passes
// neither compare). Both compares are ordered ones, which raise invalid on
// a NaN as the scalar compares do. No minps/maxps: they would give b for a
// NaN residual.
__m128 winsor(__m128 residual, __m128 b, __m128 minus_b) {
  const __m128 above = _mm_cmpgt_ps(residual, b);
  const __m128 w = _mm_or_ps(_mm_andnot_ps(above, residual), _mm_and_ps(above, b));
  const __m128 below = _mm_cmplt_ps(residual, minus_b);
  return _mm_or_ps(_mm_andnot_ps(below, w), _mm_and_ps(below, minus_b));
}

// The bound of every lane: factor * scale for a live lane, factor * 1 for
// the others. -b is b with its sign flipped, as the scalar negation.
void bounds(const Lanes& lanes, float factor, __m128& b, __m128& minus_b) {
  alignas(16) float as[lane_count] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int k = 0; k < lanes.count; ++k)
    if (lanes.live[k]) as[k] = lanes.as[k];
  b = _mm_mul_ps(_mm_set1_ps(factor), _mm_load_ps(as));
  minus_b = _mm_xor_ps(b, _mm_set1_ps(-0.0f));
}

// Keeps the centres of every lane and their scales as state n.
void keep(LaneWork& lw, int n, const Lanes& lanes, const float (*centres)[lane_count], int count) {
  const int slot = n % (remembered_states + 1);
  std::memcpy(lw.state_centres[slot], centres, sizeof centres[0] * static_cast<std::size_t>(count));
  for (int k = 0; k < lanes.count; ++k) lw.state_scale[slot][k] = lanes.as[k];
}

// rivada's cycle test for lane k: the length of the cycle when state n
// equals one of the sixteen before it, or 0; scales first, centres only when
// a scale repeats, by the same compares.
int state_repeats(const LaneWork& lw, int n, int centres, int k) {
  const int now = n % (remembered_states + 1);
  for (int back = 1; back <= remembered_states && back <= n; ++back) {
    const int slot = (n - back) % (remembered_states + 1);
    if (!(lw.state_scale[slot][k] == lw.state_scale[now][k])) continue;
    int i = 0;
    while (i < centres && lw.state_centres[slot][i][k] == lw.state_centres[now][i][k]) ++i;
    if (i == centres) return back;
  }
  return 0;
}

// The end of pass n of every live lane: the stop tests, then (when a lane
// goes on) state n kept and the cycle test. Returns the lanes that ended in
// this pass, lane k in bit k; their scales stay in lanes.as.
unsigned end_of_pass(LaneWork& lw, Lanes& lanes, int n, const bool (&tolerated)[lane_count],
                     const float (*centres)[lane_count], int count, RobustWork* const w[],
                     int level) {
  unsigned ended = 0;
  bool goes_on = false;
  for (int k = 0; k < lanes.count; ++k) {
    if (!lanes.live[k]) continue;
    if (level_stops(n, lanes.as[k], lanes.as1[k], tolerated[k], w[k]->level[level]))
      ended |= 1u << k;
    else
      goes_on = true;
  }
  if (goes_on) {
    keep(lw, n, lanes, centres, count);
    for (int k = 0; k < lanes.count; ++k)
      if (lanes.live[k] && (ended >> k & 1u) == 0 &&
          level_cycles(state_repeats(lw, n, count, k), w[k]->level[level]))
        ended |= 1u << k;
  }
  for (int k = 0; k < lanes.count; ++k)
    if (ended >> k & 1u) lanes.live[k] = false;
  return ended;
}

// The start of a level: pass 0 kept, no pass recorded, and the lanes whose
// start scale is a number live.
void start(LaneWork& lw, Lanes& lanes, const float (*centres)[lane_count], int count,
           RobustWork* const w[], int level) {
  for (int k = 0; k < lanes.count; ++k) {
    no_pass(w[k]->level[level]);
    lanes.live[k] = !std::isnan(lanes.as[k]);
  }
  keep(lw, 0, lanes, centres, count);
}

void zero_lane(float (*x)[lane_count], int count, int k) {
  for (int i = 0; i < count; ++i) x[i][k] = 0.0f;
}

// One pass of the analytical or the sampling level: the items (analyses,
// or sample centres) about their centres (sample centres, or site
// centres), `per` items a centre, in the order of rivada's loops. Each
// residual is winsorised at the lane's bound; its square goes into the
// lane's sum of squares, and the centre moves by the mean of its own
// items' residuals (only they use it, so it moves at once). Every live lane
// then gets its new scale, its old one kept in as1.
void centred_pass(Lanes& lanes, const LevelFactors& f, float (*centres)[lane_count], int count,
                  const float (*items)[lane_count], int per) {
  for (int k = 0; k < lanes.count; ++k) lanes.as1[k] = lanes.as[k];
  __m128 b, minus_b;
  bounds(lanes, f.bound, b, minus_b);
  const __m128 divisor = _mm_set1_ps(f.count);
  // A division by a power of two is the multiplication by its reciprocal,
  // bit for bit (both are the one real quotient, rounded once; the same
  // flags), and the multiplication is quicker.
  const bool by_power_of_two = f.count == 2.0f || f.count == 4.0f || f.count == 8.0f;
  const __m128 reciprocal = _mm_set1_ps(1.0f / f.count);
  __m128 sum2 = _mm_setzero_ps();
  const float(*x)[lane_count] = items;
  for (int at = 0; at < count; ++at) {
    const __m128 centre = _mm_load_ps(centres[at]);
    __m128 sum = _mm_setzero_ps();
    for (int l = 0; l < per; ++l) {
      const __m128 v = winsor(_mm_sub_ps(_mm_load_ps(*x++), centre), b, minus_b);
      sum = _mm_add_ps(v, sum);
      sum2 = _mm_add_ps(_mm_mul_ps(v, v), sum2);
    }
    const __m128 move = by_power_of_two ? _mm_mul_ps(sum, reciprocal) : _mm_div_ps(sum, divisor);
    _mm_store_ps(centres[at], _mm_add_ps(centre, move));
  }
  alignas(16) float s2[lane_count];
  _mm_store_ps(s2, sum2);
  for (int k = 0; k < lanes.count; ++k)
    if (lanes.live[k]) lanes.as[k] = std::sqrt(s2[k] / f.divisor);
}

// Lane k's analyses and start centres side by side with the others', and
// its start scale; zeros in a lane that makes no pass.
void fill_lane(const Design& d, const Anova* r, int k, bool live, LaneWork& lw) {
  const int nlabs = d.nlabs(), nbatch = d.nbatch(), nreps = d.nreps();
  for (int i = 1; i <= nlabs; ++i)
    for (int j = 1; j <= nbatch; ++j) {
      const int s = (i - 1) * nbatch + j - 1;
      lw.batch[s][k] = live ? r->batch(i, j) : 0.0f;
      for (int l = 1; l <= nreps; ++l) lw.data[s * nreps + l - 1][k] = live ? d.x(i, j, l) : 0.0f;
    }
}

// 1. Analytical level: the analyses about their sample centres, every
// lane taken already (take_lane).
void analytical_level(const Design& shape, Anova* const r[], RobustWork* const w[], Lanes& lanes,
                      LaneWork& lw) {
  const int nlabs = shape.nlabs(), nbatch = shape.nbatch(), nreps = shape.nreps();
  const int samples = nlabs * nbatch;
  for (int k = 0; k < lanes.count; ++k) lanes.as[k] = lw.start[k];
  for (int k = lanes.count; k < lane_count; ++k) fill_lane(shape, nullptr, k, false, lw);
  const LevelFactors f = analytical_factors(shape);
  start(lw, lanes, lw.batch, samples, w, 0);

  const bool tolerated[lane_count] = {};
  int n = 0;
  while (lanes.any()) {
    centred_pass(lanes, f, lw.batch, samples, lw.data, nreps);
    ++n;
    const unsigned ended = end_of_pass(lw, lanes, n, tolerated, lw.batch, samples, w, 0);
    for (int k = 0; k < lanes.count; ++k) {
      if ((ended >> k & 1u) == 0) continue;
      for (int i = 1; i <= nlabs; ++i)
        for (int j = 1; j <= nbatch; ++j) r[k]->batch(i, j) = lw.batch[(i - 1) * nbatch + j - 1][k];
      zero_lane(lw.batch, samples, k);
      zero_lane(lw.data, samples * nreps, k);
    }
  }
}

// 2. Sampling level: the sample centres about their site centres.
void sampling_level(const Design& shape, Anova* const r[], RobustWork* const w[], Lanes& lanes,
                    LaneWork& lw) {
  const int nlabs = shape.nlabs(), nbatch = shape.nbatch();
  for (int k = 0; k < lanes.count; ++k) lanes.as[k] = sampling_start(shape, *r[k], *w[k]);
  const LevelFactors f = sampling_factors(shape);

  for (int k = 0; k < lane_count; ++k) {
    const bool live = k < lanes.count && !std::isnan(lanes.as[k]);
    for (int i = 1; i <= nlabs; ++i) {
      lw.labs[i - 1][k] = live ? r[k]->labs[i] : 0.0f;
      for (int j = 1; j <= nbatch; ++j) lw.batch[(i - 1) * nbatch + j - 1][k] = live ? r[k]->batch(i, j) : 0.0f;
    }
  }
  start(lw, lanes, lw.labs, nlabs, w, 1);

  const bool tolerated[lane_count] = {};
  int n = 0;
  while (lanes.any()) {
    centred_pass(lanes, f, lw.labs, nlabs, lw.batch, nbatch);
    ++n;
    const unsigned ended = end_of_pass(lw, lanes, n, tolerated, lw.labs, nlabs, w, 1);
    for (int k = 0; k < lanes.count; ++k) {
      if ((ended >> k & 1u) == 0) continue;
      for (int i = 1; i <= nlabs; ++i) r[k]->labs[i] = lw.labs[i - 1][k];
      zero_lane(lw.labs, nlabs, k);
      zero_lane(lw.batch, nlabs * nbatch, k);
    }
  }
}

// 3. Geochemical level: the site centres about the grand mean. The means
// live in r[k]->am, a live lane's moved after every pass.
void geochemical_level(const Design& shape, Anova* const r[], RobustWork* const w[], Lanes& lanes,
                       LaneWork& lw) {
  const int nlabs = shape.nlabs();
  for (int k = 0; k < lanes.count; ++k) lanes.as[k] = geochemical_start(shape, *r[k], *w[k]);
  const LevelFactors f = geochemical_factors(shape);

  alignas(16) float am[1][lane_count] = {};
  for (int k = 0; k < lane_count; ++k) {
    const bool live = k < lanes.count && !std::isnan(lanes.as[k]);
    for (int i = 1; i <= nlabs; ++i) lw.labs[i - 1][k] = live ? r[k]->labs[i] : 0.0f;
    if (live) am[0][k] = r[k]->am;
  }
  start(lw, lanes, am, 1, w, 2);

  int n = 0;
  while (lanes.any()) {
    for (int k = 0; k < lanes.count; ++k) lanes.as1[k] = lanes.as[k];
    __m128 b, minus_b;
    bounds(lanes, f.bound, b, minus_b);
    const __m128 centre = _mm_load_ps(am[0]);
    __m128 sum1 = _mm_setzero_ps();
    __m128 sum2 = _mm_setzero_ps();
    for (int i = 0; i < nlabs; ++i) {
      const __m128 v = winsor(_mm_sub_ps(_mm_load_ps(lw.labs[i]), centre), b, minus_b);
      sum1 = _mm_add_ps(v, sum1);
      sum2 = _mm_add_ps(_mm_mul_ps(v, v), sum2);
    }
    alignas(16) float s1[lane_count], s2[lane_count];
    _mm_store_ps(s1, sum1);
    _mm_store_ps(s2, sum2);
    bool tolerated[lane_count] = {};
    for (int k = 0; k < lanes.count; ++k) {
      if (!lanes.live[k]) continue;
      lanes.as[k] = std::sqrt(s2[k] / f.divisor);
      r[k]->am = r[k]->am + s1[k] / f.count;
      am[0][k] = r[k]->am;
      tolerated[k] = within_tolerance(lanes.as[k], lanes.as1[k]);
    }
    ++n;
    const unsigned ended = end_of_pass(lw, lanes, n, tolerated, am, 1, w, 2);
    for (int k = 0; k < lanes.count; ++k) {
      if ((ended >> k & 1u) == 0) continue;
      am[0][k] = 0.0f;
      zero_lane(lw.labs, nlabs, k);
    }
  }
}

}  // namespace

void take_lane(const Design& d, const Anova& r, RobustWork& w, int k, LaneWork& lw) {
  lw.start[k] = analytical_start(d, r, w);
  fill_lane(d, &r, k, !std::isnan(lw.start[k]), lw);
}

void take_lane(const Design& d, const Anova& r, float start, int k, LaneWork& lw) {
  lw.start[k] = start;
  fill_lane(d, &r, k, !std::isnan(start), lw);
}

void rivada_taken_lanes(const Design& shape, Anova* const r[], RobustWork* const w[], int count,
                        LaneWork& lw) {
  Lanes lanes{};
  lanes.count = count;
  float as[lane_count][3];
  analytical_level(shape, r, w, lanes, lw);
  for (int k = 0; k < count; ++k) as[k][0] = lanes.as[k];
  sampling_level(shape, r, w, lanes, lw);
  for (int k = 0; k < count; ++k) as[k][1] = lanes.as[k];
  geochemical_level(shape, r, w, lanes, lw);
  for (int k = 0; k < count; ++k) {
    as[k][2] = lanes.as[k];
    for (int level = 0; level < 3; ++level) w[k]->scale[level] = as[k][level];
    robust_components(shape, *r[k], as[k]);
  }
}

void rivada_lanes(const Design* const d[], Anova* const r[], RobustWork* const w[], int count,
                  LaneWork& lw) {
  for (int k = 0; k < count; ++k) take_lane(*d[k], *r[k], *w[k], k, lw);
  rivada_taken_lanes(*d[0], r, w, count, lw);
}

}  // namespace velmaro
