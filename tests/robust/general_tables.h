// Generated tables of the general designs for the tests of the general
// estimators: normal values of known components in a chosen pattern of one
// and two analyses a sample, optionally with some values made outliers.
#pragma once

#include <cstdint>

#include "../intervals/tables.h"
#include "record/design.h"
#include "record/general.h"

namespace velmaro {

// Which samples are analysed twice.
enum class Pattern {
  balanced,       // every sample twice (four values a site)
  three_value,    // sample 1 twice, sample 2 once (S1A1, S1A2, S2A1)
  half_and_half,  // sites 1, 3, 5, ... four values, the others three
  random_mix,     // each sample once or twice at random
  duplicates,     // every sample once (duplicate samples alone)
};

inline const char* pattern_name(Pattern p) {
  switch (p) {
    case Pattern::balanced: return "balanced";
    case Pattern::three_value: return "three-value";
    case Pattern::half_and_half: return "half-and-half";
    case Pattern::random_mix: return "random mix";
    case Pattern::duplicates: return "duplicates";
  }
  return "";
}

// n sites of value = mean + geochemical (sd sg) + sampling (sd ss) +
// analytical (sd sa); each value is multiplied by `outlier_factor` with
// probability outlier_share.
inline GeneralTable general_table(int n, std::uint64_t seed, Pattern p, double mean, double sg, double ss, double sa,
                                  double outlier_share = 0.0, double outlier_factor = 5.0) {
  Normal z{SplitMix64{seed}};
  SplitMix64 u{mix64(seed ^ 0x5bd1e995u)};
  const auto uniform = [&u] { return static_cast<double>(u.next() >> 11) * 0x1p-53; };
  GeneralTable t;
  for (int i = 1; i <= n; ++i) {
    GeneralSite s;
    s.site = i;
    switch (p) {
      case Pattern::balanced: s.r[0] = 2; s.r[1] = 2; break;
      case Pattern::three_value: s.r[0] = 2; s.r[1] = 1; break;
      case Pattern::half_and_half: s.r[0] = 2; s.r[1] = i % 2 == 1 ? 2 : 1; break;
      case Pattern::random_mix: s.r[0] = 1 + static_cast<int>(u.next() >> 63); s.r[1] = 1 + static_cast<int>(u.next() >> 63); break;
      case Pattern::duplicates: s.r[0] = 1; s.r[1] = 1; break;
    }
    const double site = mean + sg * z.next();
    for (int j = 0; j < 2; ++j) {
      const double sample = site + ss * z.next();
      for (int k = 0; k < s.r[j]; ++k) {
        double v = sample + sa * z.next();
        if (outlier_share > 0.0 && uniform() < outlier_share) v *= outlier_factor;
        s.y[j][k] = v;
      }
    }
    t.push_back(s);
  }
  return t;
}

// x rounded to single precision through memory. (GCC 12.2's SLP vectorizer
// at -O2 and above folds a double -> float -> double round trip of two
// neighbouring struct fields into no rounding at all: the volatile keeps
// the rounding.)
inline float single(double x) {
  volatile float v = static_cast<float>(x);
  return v;
}

// A balanced general table in the design arrays of the balanced single-precision analyses
// (single precision): sample j + 1, analysis k + 1.
inline void load_balanced(const GeneralTable& t, Design& d) {
  d.set_shape(static_cast<int>(t.size()), 2, 2);
  for (int i = 1; i <= d.nlabs(); ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        d.x(i, j, k) = single(t[static_cast<std::size_t>(i - 1)].y[j - 1][k - 1]);
        d.ln(i, j, k) = log_f(d.x(i, j, k));
      }
}

// The same table with every value rounded to single precision, so that the
// general and the single-precision analyses see the same numbers.
inline GeneralTable rounded_to_float(GeneralTable t) {
  for (GeneralSite& s : t)
    for (auto& sample : s.y)
      for (double& v : sample) v = static_cast<double>(single(v));
  return t;
}

}  // namespace velmaro
