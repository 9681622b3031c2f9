/*
 * Derives the record's classical figures from finished double-precision ones, rounding each to
 * float as its last step. Inputs that are not numbers carry through the arithmetic without a
 * branch.
 */
#include "classical/general_record.h"

#include <cmath>

namespace velmaro {

namespace {

constexpr double nan = __builtin_nan("");

float to_f(double x) { return static_cast<float>(x); }

}  // namespace

void classical_record(const GeneralFigures& f, const GeneralFigures* logs, float cf, ClassicalResult& out) {
  const double k = static_cast<double>(cf);
  out.ybar = to_f(f.mean);
  out.ssl = to_f(f.ms_t * f.df_t);
  out.ssb = to_f(f.ms_s * f.df_s);
  out.sse = to_f(f.ms_a * f.df_a);
  out.msl = to_f(f.ms_t);
  out.msb = to_f(f.ms_s);
  out.mse = to_f(f.ms_a);
  const double var[4] = {f.vg, f.vs, f.va, f.vm};
  for (int m = 0; m < 4; ++m) {
    out.var[m] = to_f(var[m]);
    out.sd[m] = to_f(std::sqrt(var[m]));
  }
  // The total variance: the three components, or where the parts are not
  // told apart the geochemical and the measurement variance.
  const double sr = f.parts_told_apart ? f.vg + f.vs + f.va : f.vg + f.vm;
  // Percent, in the order of var: vg = 6, vs = 1, va = 1 and vm = 2 make a total of 8 and shares
  // of 75, 12.5, 12.5 and 25.
  for (int m = 0; m < 4; ++m) out.share[m] = to_f(var[m] / sr * 100.0);
  out.urel[0] = to_f(k * std::sqrt(f.vs) * 100.0 / f.mean);
  out.urel[1] = to_f(k * std::sqrt(f.va) * 100.0 / f.mean);
  out.urel[2] = to_f(k * std::sqrt(f.vm) * 100.0 / f.mean);
  for (float& u : out.ufactor) u = to_f(nan);
  if (logs != nullptr) {
    out.ufactor[0] = to_f(std::exp(k * std::sqrt(logs->vs)));
    out.ufactor[1] = to_f(std::exp(k * std::sqrt(logs->va)));
    out.ufactor[2] = to_f(std::exp(k * std::sqrt(logs->vm)));
  }
  out.sd_total = to_f(std::sqrt(sr));
  // The negated comparison is true for not a number as well as for a negative value, which a plain
  // < 0.0 would not be.
  out.sampling_set_to_zero = f.parts_told_apart && !(f.vs_star >= 0.0);
  out.geochemical_set_to_zero = !(f.vg_star >= 0.0);
  out.nonpositive_values = 0;
}

}  // namespace velmaro
