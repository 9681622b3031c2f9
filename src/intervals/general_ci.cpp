#include "intervals/general_ci.h"

#include <cmath>

#include "intervals/mls.h"
#include "platform/fpenv.h"

namespace velmaro {

namespace {

void compute(ClassicalIntervals& out, const GeneralFigures& f, double k, double P) {
  // 1. The level; nothing without sites between samples.
  if (!(P > 0.0 && P < 100.0) || !(f.df_s > 0.0)) return;
  const double alpha = 1.0 - P / 100.0;

  if (f.df_a > 0.0) {
    // 2. Two mean squares: MS_S with coefficient 1/k1 in both variances,
    //    MS_A with 1 - 1/k1 in the measurement variance vs + va and 1/k1 in
    //    the sampling variance vs (from E(MS_S) = va + k1 vs, E(MS_A) = va).
    MeanSquarePair p;
    p.ms1 = f.ms_s;
    p.n1 = f.df_s;
    p.ms2 = f.ms_a;
    p.n2 = f.df_a;
    p.c1 = 1.0 / f.k1;
    p.c2_sum = 1.0 - 1.0 / f.k1;
    p.c2_difference = 1.0 / f.k1;
    pair_intervals(p, alpha, out);
    out.approximate = f.mixed_sites;
  } else {
    // 3. Duplicate samples alone: MS_S estimates the measurement variance
    //    with df_S degrees of freedom, exactly a scaled chi-square variable
    //    (the large-sample form with c1 = 1, c2 = 0 is this interval).
    out.sd_measurement = chi_square_sd_interval(f.ms_s, f.df_s, alpha);
    if (std::isfinite(f.ms_s) && f.ms_s > 0.0) out.dof_measurement = f.df_s;
    out.k_t = coverage_factor(out.dof_measurement, alpha);
  }

  // 4. The relative figures from the mean and the measurement SD.
  relative_intervals(f.mean, k, std::sqrt(f.vm), out);
}

}  // namespace

ClassicalIntervals general_intervals(const GeneralFigures& f, double k, double P) {
  const FlagKeeper keep;
  ClassicalIntervals out;
  out.computed = true;
  compute(out, f, k, P);
  return out;
}

}  // namespace velmaro
