#include "classical/anova.h"

#include <cmath>

#include "platform/bits.h"
#include "platform/fmath.h"

namespace velmaro {

float square_of_difference(float x, float y) {
  const float diff = x - y;
  return diff * diff;
}

void between_sites(Anova& r, int nlabs, float fnbatch, float fnreps) {
  float a = 0.0f;
  for (int i = 1; i <= nlabs; ++i) a = a + r.labs[i];
  r.ybar = a / static_cast<float>(nlabs);
  float s = 0.0f;
  for (int i = 1; i <= nlabs; ++i) s = s + square_of_difference(r.labs[i], r.ybar);
  r.ssl = (s * fnreps) * fnbatch;
}

void mean_squares(Anova& r, int nlabs, int nbatch, int nreps, bool logs) {
  const float dfl = static_cast<float>(nlabs - 1);
  const float dfb = static_cast<float>(nlabs * (nbatch - 1));
  const float dfe = static_cast<float>(nlabs * nbatch * (nreps - 1));
  r.msl = r.ssl / dfl;
  r.msb = r.ssb / dfb;
  r.mse = r.sse / dfe;
  if (!logs) return;
  r.msbln = r.ssbln / dfb;
  r.mseln = r.sseln / dfe;
}

namespace {

// The single-precision value nearest to e, the base of the expanded
// uncertainty factors.
constexpr float en = 2.7182817f;

// Whether a difference of mean squares was below zero or not a number, so
// that pos() gave zero in its place. Looked at through its bits: no flag.
bool set_to_zero(float difference) {
  const std::uint32_t b = bits_of(difference);
  return is_nan_bits(b) || (has_sign(b) && magnitude_of(b) != 0);
}

// Values that are zero or below: they have no logarithm.
int nonpositive(const Design& d) {
  int n = 0;
  for (int i = 1; i <= d.nlabs(); ++i)
    for (int j = 1; j <= d.nbatch(); ++j)
      for (int k = 1; k <= d.nreps(); ++k) {
        const std::uint32_t b = bits_of(d.x(i, j, k));
        const std::uint32_t magnitude = magnitude_of(b);
        if (magnitude == 0 || (has_sign(b) && magnitude <= infinity_bits)) ++n;
      }
  return n;
}

}  // namespace

void anova(const Design& d, Anova& r) {
  const int nlabs = d.nlabs();
  const int nbatch = d.nbatch();
  const int nreps = d.nreps();
  const float fnreps = static_cast<float>(nreps);
  const float fnbatch = static_cast<float>(nbatch);

  r.set_samples(nbatch);
  // 1. Sample means. Site by site, sample by sample, analysis by analysis
  //    is the order the design holds its values in (Design).
  const float* x = d.site(1);
  const float* xln = d.site_ln(1);
  for (int i = 1; i <= nlabs; ++i)
    for (int j = 1; j <= nbatch; ++j) {
      float a = 0.0f;
      float aln = 0.0f;
      for (int k = 1; k <= nreps; ++k) {
        a = a + *x++;
        aln = aln + *xln++;
      }
      r.batch(i, j) = a / fnreps;
      r.batchln(i, j) = aln / fnreps;
    }
  // 2. Site means.
  for (int i = 1; i <= nlabs; ++i) {
    float a = 0.0f;
    float aln = 0.0f;
    for (int j = 1; j <= nbatch; ++j) {
      a = a + r.batch(i, j);
      aln = aln + r.batchln(i, j);
    }
    r.labs[i] = a / fnbatch;
    r.labsln[i] = aln / fnbatch;
  }
  // 3-4. Grand mean of the site means, and between sites.
  between_sites(r, nlabs, fnbatch, fnreps);
  // 5. Between samples within sites.
  float s = 0.0f;
  float sln = 0.0f;
  for (int i = 1; i <= nlabs; ++i)
    for (int j = 1; j <= nbatch; ++j) {
      s = s + square_of_difference(r.batch(i, j), r.labs[i]);
      sln = sln + square_of_difference(r.batchln(i, j), r.labsln[i]);
    }
  r.ssb = fnreps * s;
  r.ssbln = fnreps * sln;
  // 6. Between analyses within samples.
  s = 0.0f;
  sln = 0.0f;
  x = d.site(1);
  xln = d.site_ln(1);
  for (int i = 1; i <= nlabs; ++i)
    for (int j = 1; j <= nbatch; ++j)
      for (int k = 1; k <= nreps; ++k) {
        s = s + square_of_difference(*x++, r.batch(i, j));
        sln = sln + square_of_difference(*xln++, r.batchln(i, j));
      }
  r.sse = s;
  r.sseln = sln;

  // 7. Mean squares; the degrees of freedom are counted in integers.
  mean_squares(r, nlabs, nbatch, nreps, true);

  // 8. Components: difference, pos, division, square root.
  r.se = std::sqrt(r.mse);
  r.sb = std::sqrt(pos(r.msb - r.mse) / fnreps);
  r.sl = std::sqrt(pos(r.msl - r.msb) / static_cast<float>(nbatch * nreps));
  r.sm = r.sb * r.sb + r.se * r.se;
  r.smo = std::sqrt(r.sm);
  r.seln = std::sqrt(r.mseln);
  r.sbln = std::sqrt(pos(r.msbln - r.mseln) / fnreps);
  r.smln = r.sbln * r.sbln + r.seln * r.seln;
  r.smoln = std::sqrt(r.smln);

  // 9. Total variance from the squares of the stored deviations; the
  //    measurement share is the sum of the two shares.
  r.sr = (r.sl * r.sl + r.sb * r.sb) + r.se * r.se;
  r.smp = (r.sb * r.sb / r.sr) * 100.0f + (r.se * r.se / r.sr) * 100.0f;
}

void classical_figures(const Anova& r, const Design& d, float cf, ClassicalResult& c) {
  c.ybar = r.ybar;
  c.ssl = r.ssl;
  c.ssb = r.ssb;
  c.sse = r.sse;
  c.msl = r.msl;
  c.msb = r.msb;
  c.mse = r.mse;
  components(r, c.sd, c.var);
  c.share[geochemical] = (r.sl * r.sl / r.sr) * 100.0f;
  c.share[sampling] = (r.sb * r.sb / r.sr) * 100.0f;
  c.share[analytical] = (r.se * r.se / r.sr) * 100.0f;
  c.share[measurement] = r.smp;
  // Expanded relative uncertainties, in percent of the mean.
  c.urel[0] = ((cf * std::sqrt(r.sb * r.sb)) * 100.0f) / r.ybar;
  c.urel[1] = ((cf * std::sqrt(r.se * r.se)) * 100.0f) / r.ybar;
  c.urel[2] = ((cf * std::sqrt(r.sb * r.sb + r.se * r.se)) * 100.0f) / r.ybar;
  // Expanded uncertainty factors from the logarithms.
  c.ufactor[0] = pow_f(en, cf * r.sbln);
  c.ufactor[1] = pow_f(en, cf * r.seln);
  c.ufactor[2] = pow_f(en, cf * r.smoln);
  c.sd_total = std::sqrt(r.sr);
  c.sampling_set_to_zero = set_to_zero(r.msb - r.mse);
  c.geochemical_set_to_zero = set_to_zero(r.msl - r.msb);
  c.nonpositive_values = nonpositive(d);
}

TooSmall squares_underflow(const Design& d) {
  constexpr std::uint32_t limit_bits = 0x20000000u;    // 2^-63
  constexpr double smallest_normal = 0x1p-126;
  std::uint32_t largest = 0;  // magnitudes order like their bits
  double sum = 0.0;
  int count = 0;
  for (int i = 1; i <= d.nlabs(); ++i)
    for (int j = 1; j <= d.nbatch(); ++j) {
      for (int k = 1; k <= d.nreps(); ++k) {
        const std::uint32_t magnitude = magnitude_of(bits_of(d.x(i, j, k)));
        if (magnitude < infinity_bits && magnitude > largest) largest = magnitude;
      }
      if (d.nreps() < 2) continue;
      const float x = d.x(i, j, 1);
      const float y = d.x(i, j, 2);
      if (magnitude_of(bits_of(x)) >= infinity_bits || magnitude_of(bits_of(y)) >= infinity_bits) continue;
      const double diff = static_cast<double>(x) - static_cast<double>(y);
      sum += diff * diff;
      ++count;
    }
  if (largest > 0 && largest < limit_bits) return TooSmall::values;
  if (sum > 0.0 && sum < smallest_normal * count) return TooSmall::differences;
  return TooSmall::no;
}

}  // namespace velmaro
