#include "intervals/classical_ci.h"

#include "intervals/mls.h"
#include "platform/fpenv.h"

namespace velmaro {

namespace {

void compute(ClassicalIntervals& out, const ClassicalResult& c, int n_sites, double k, double P) {
  // 1. The level and the degrees of freedom: n1 between samples, n2 between
  //    analyses, and the coefficients 1/2 of both mean squares in the
  //    measurement and the sampling variance.
  if (n_sites < 1 || !(P > 0.0 && P < 100.0)) return;
  const double alpha = 1.0 - P / 100.0;
  MeanSquarePair p;
  p.n1 = static_cast<double>(n_sites);
  p.n2 = 2.0 * static_cast<double>(n_sites);
  p.ms1 = static_cast<double>(c.msb);
  p.ms2 = static_cast<double>(c.mse);
  p.c1 = 0.5;
  p.c2_sum = 0.5;
  p.c2_difference = 0.5;

  // 2. The intervals of the three variances, nu and k_t (intervals/mls.h).
  pair_intervals(p, alpha, out);

  // 3. The relative figures, percent of the mean, with the record's
  //    measurement SD.
  relative_intervals(static_cast<double>(c.ybar), k, static_cast<double>(c.sd[measurement]), out);
}

}  // namespace

ClassicalIntervals classical_intervals(const ClassicalResult& c, int n_sites, double k, double P) {
  const FlagKeeper keep;
  ClassicalIntervals out;
  out.computed = true;
  compute(out, c, n_sites, k, P);
  return out;
}

}  // namespace velmaro
