// Tables for the tests of the intervals: the bundled example, and normal
// tables with known standard deviations.
#pragma once

#include <cmath>
#include <cstdint>

#include "intervals/bootstrap.h"
#include "platform/fmath.h"
#include "record/design.h"

namespace velmaro {

// The 8 sites of examples/nitrate-lettuce.csv, four values a site (sample 1
// analyses 1 and 2, sample 2 analyses 1 and 2), copied from the file.
constexpr float nitrate_sites[8][4] = {
    {3898, 4139, 4466, 4693}, {3910, 3993, 4201, 4126}, {5708, 5903, 4061, 3782}, {5028, 4754, 5450, 5416},
    {4640, 4401, 4248, 4191}, {5182, 5023, 4662, 4839}, {3028, 3224, 3023, 2901}, {3966, 4283, 4131, 3788}};

// Loads n sites of four values each, with their logarithms.
inline void load_sites(Design& d, const float (*sites)[4], int n) {
  d.set_shape(n, 2, 2);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        d.x(i, j, k) = sites[i - 1][2 * (j - 1) + (k - 1)];
        d.ln(i, j, k) = log_f(d.x(i, j, k));
      }
}

// Standard normal deviates by the Box-Muller transform from splitmix64
// (not std::normal_distribution, whose draws differ between standard
// libraries).
struct Normal {
  SplitMix64 g;
  bool has_spare = false;
  double spare = 0.0;
  double next() {
    if (has_spare) {
      has_spare = false;
      return spare;
    }
    // Two uniforms in (0, 1]: the top 53 bits, plus one.
    const double u1 = static_cast<double>((g.next() >> 11) + 1) * 0x1p-53;
    const double u2 = static_cast<double>((g.next() >> 11) + 1) * 0x1p-53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double angle = 6.283185307179586 * u2;
    spare = r * std::sin(angle);
    has_spare = true;
    return r * std::cos(angle);
  }
};

// A table of n sites drawn from the model of the design: value = mean +
// geochemical (sd sg, one a site) + sampling (sd ss, one a sample) +
// analytical (sd sa, one an analysis), rounded to single precision.
inline void normal_table(Design& d, int n, std::uint64_t seed, double mean, double sg, double ss, double sa) {
  Normal z{SplitMix64{seed}};
  d.set_shape(n, 2, 2);
  for (int i = 1; i <= n; ++i) {
    const double site = mean + sg * z.next();
    for (int j = 1; j <= 2; ++j) {
      const double sample = site + ss * z.next();
      for (int k = 1; k <= 2; ++k) {
        d.x(i, j, k) = static_cast<float>(sample + sa * z.next());
        d.ln(i, j, k) = log_f(d.x(i, j, k));
      }
    }
  }
}

}  // namespace velmaro
