/*
 * Narrows the double precision figures to the float record, doing the arithmetic in double and
 * rounding only on storing.
 */
#include "robust/general_record.h"

#include <cmath>

namespace velmaro {

namespace {

float to_f(double x) { return static_cast<float>(x); }

}  // namespace

void robust_record(const GeneralFigures& f, const double (&k)[3], float cf, RobustResult& r) {
  const double kf = static_cast<double>(cf);
  r.am = to_f(f.mean);
  r.mse = to_f(f.va);
  r.msb = to_f(f.va + k[0] * f.vs);
  r.msl = to_f(f.va + k[1] * f.vs + k[2] * f.vg);
  const double var[4] = {f.vg, f.vs, f.va, f.vm};
  for (int m = 0; m < 4; ++m) {
    r.var[m] = to_f(var[m]);
    r.sd[m] = to_f(std::sqrt(var[m]));
  }
  // With no analytical variance, vs and va are not numbers, so the total must come from vm.
  const double sr = f.parts_told_apart ? f.vg + f.vs + f.va : f.vg + f.vm;
  // The measurement share overlaps two others: vg 6, vs 3, va 1, vm 4 give 60, 30, 10 and 40.
  for (int m = 0; m < 4; ++m) r.share[m] = to_f(var[m] / sr * 100.0);
  const double u = std::sqrt(f.vm);
  r.urel[0] = to_f(kf * std::sqrt(f.vs) * 100.0 / f.mean);
  r.urel[1] = to_f(kf * std::sqrt(f.va) * 100.0 / f.mean);
  r.urel[2] = to_f(kf * u * 100.0 / f.mean);
  r.sd_total = to_f(std::sqrt(sr));
  r.u = to_f(u);
  r.eu = to_f(kf * u);
  r.eu_rel = to_f(kf * u * 100.0 / f.mean);
  r.u_site = to_f(u / std::sqrt(2.0));
  r.eu_site_rel = to_f(kf * u / std::sqrt(2.0) * 100.0 / f.mean);
  // Runs from analytical to geochemical, as passes does, the reverse of var.
  const double scale[3] = {std::sqrt(f.va), std::sqrt(f.vs), std::sqrt(f.vg)};
  for (int m = 0; m < 3; ++m) {
    r.level[m].passes = f.passes[m];
    r.level[m].end = LevelEnd::tolerance;
    r.level[m].cycle_length = 0;
    r.scale[m] = to_f(scale[m]);
  }
}

}  // namespace velmaro
