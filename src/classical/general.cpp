#include "classical/general.h"

#include <cmath>

namespace velmaro {

namespace {

constexpr double nan = __builtin_nan("");

// A variance component below zero is set to zero; not a number stays so.
double not_below_zero(double x) { return x < 0.0 ? 0.0 : x; }

// A sum of squares over its degrees of freedom; not a number without any.
double mean_square(double ss, double df) { return df > 0.0 ? ss / df : nan; }

// The mean of sample j of a site, over its r[j] analyses.
double sample_mean(const GeneralSite& s, int j) {
  return s.r[j] == 2 ? (s.y[j][0] + s.y[j][1]) / 2.0 : s.y[j][0];
}

}  // namespace

GeneralFigures classical_general(const GeneralTable& t, double analytical_sd) {
  GeneralFigures f;
  const double a = static_cast<double>(t.size());

  // 1. The counts: N values, the sums of r_ij^2 / n_i, r_ij^2 and n_i^2,
  //    and the grand mean.
  double big_n = 0.0, sum_r2_over_n = 0.0, sum_r2 = 0.0, sum_n2 = 0.0, total = 0.0;
  for (const GeneralSite& s : t) {
    const double r1 = s.r[0], r2 = s.r[1];
    const double n = r1 + r2;
    if (s.r[0] + s.r[1] != t.front().r[0] + t.front().r[1]) f.mixed_sites = true;
    big_n += n;
    sum_r2_over_n += (r1 * r1 + r2 * r2) / n;
    sum_r2 += r1 * r1 + r2 * r2;
    sum_n2 += n * n;
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < s.r[j]; ++k) total += s.y[j][k];
  }
  if (t.empty()) return f;
  const double m = total / big_n;

  // 2. The sums of squares of the three levels.
  double ss_t = 0.0, ss_s = 0.0, ss_a = 0.0;
  for (const GeneralSite& s : t) {
    const double m1 = sample_mean(s, 0), m2 = sample_mean(s, 1);
    const double r1 = s.r[0], r2 = s.r[1];
    const double n = r1 + r2;
    const double site_mean = (r1 * m1 + r2 * m2) / n;
    ss_t += n * (site_mean - m) * (site_mean - m);
    ss_s += r1 * (m1 - site_mean) * (m1 - site_mean) + r2 * (m2 - site_mean) * (m2 - site_mean);
    for (int j = 0; j < 2; ++j) {
      const double mj = j == 0 ? m1 : m2;
      for (int k = 0; k < s.r[j]; ++k) ss_a += (s.y[j][k] - mj) * (s.y[j][k] - mj);
    }
  }

  // 3. Degrees of freedom, mean squares and the k-coefficients.
  f.mean = m;
  f.df_t = a - 1.0;
  f.df_s = a;
  f.df_a = big_n - 2.0 * a;
  f.ms_t = mean_square(ss_t, f.df_t);
  f.ms_s = mean_square(ss_s, f.df_s);
  f.ms_a = mean_square(ss_a, f.df_a);
  f.k1 = (big_n - sum_r2_over_n) / f.df_s;
  f.k2 = f.df_t > 0.0 ? (sum_r2_over_n - sum_r2 / big_n) / f.df_t : nan;
  f.k3 = f.df_t > 0.0 ? (big_n - sum_n2 / big_n) / f.df_t : nan;

  // 4. The components from the expected mean squares
  //      E(MS_A) = va,  E(MS_S) = va + k1 vs,  E(MS_T) = va + k2 vs + k3 vg.
  //    Without duplicate analyses MS_A does not exist: MS_S estimates the
  //    measurement variance vs + va, and MS_T - MS_S = 2 vg.
  if (f.df_a > 0.0) {
    f.va = f.ms_a;
    f.vs_star = (f.ms_s - f.ms_a) / f.k1;
    f.vg_star = (f.ms_t - f.ms_a - f.k2 * f.vs_star) / f.k3;
    f.vs = not_below_zero(f.vs_star);
    f.vm = f.vs + f.va;
  } else {
    f.vm = f.ms_s;
    f.vg_star = (f.ms_t - f.ms_s) / f.k3;
    f.parts_told_apart = !std::isnan(analytical_sd);
    if (f.parts_told_apart) {
      f.va = analytical_sd * analytical_sd;
      f.vs_star = f.vm - f.va;
      f.vs = not_below_zero(f.vs_star);
    }
  }
  f.vg = not_below_zero(f.vg_star);
  return f;
}

}  // namespace velmaro
