#include "intervals/mls.h"

// GCC 12 at -O3 finds a variable in Boost's F quantile that "may be used
// uninitialized": the inverse incomplete beta function sets it unless its
// argument checks fail, and the same checks are made just before the call.
// That warning alone is off for Boost's headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/policies/policy.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>


namespace velmaro {

namespace {

// Boost.Math throws on a bad argument by default. Here every error returns
// a value instead (not a number for a domain error, infinity for an
// overflow), and nothing is promoted to long double, so that all builds work
// in SSE2 double precision.
namespace bp = boost::math::policies;
using Quiet = bp::policy<bp::domain_error<bp::ignore_error>, bp::pole_error<bp::ignore_error>,
                         bp::overflow_error<bp::ignore_error>, bp::underflow_error<bp::ignore_error>,
                         bp::denorm_error<bp::ignore_error>, bp::evaluation_error<bp::ignore_error>,
                         bp::rounding_error<bp::ignore_error>,
                         bp::indeterminate_result_error<bp::ignore_error>,
                         bp::promote_float<false>, bp::promote_double<false>>;

constexpr double nan = __builtin_nan("");

// The lower and the upper alpha/2 quantile of a distribution (the upper one
// as the complement, which keeps its precision for small alpha).
struct Quantiles {
  double lower = nan;
  double upper = nan;
};

Quantiles chi2_quantiles(double v, double alpha) {
  Quantiles q;
  if (!(v > 0.0) || !std::isfinite(v)) return q;
  const boost::math::chi_squared_distribution<double, Quiet> dist(v);
  q.lower = boost::math::quantile(dist, alpha / 2.0);
  q.upper = boost::math::quantile(boost::math::complement(dist, alpha / 2.0));
  return q;
}

Quantiles f_quantiles(double v1, double v2, double alpha) {
  Quantiles q;
  if (!(v1 > 0.0) || !(v2 > 0.0) || !std::isfinite(v1) || !std::isfinite(v2)) return q;
  const boost::math::fisher_f_distribution<double, Quiet> dist(v1, v2);
  q.lower = boost::math::quantile(dist, alpha / 2.0);
  q.upper = boost::math::quantile(boost::math::complement(dist, alpha / 2.0));
  return q;
}

double t_upper_quantile(double v, double alpha) {
  if (!(v > 0.0) || !std::isfinite(v)) return nan;
  const boost::math::students_t_distribution<double, Quiet> dist(v);
  return boost::math::quantile(boost::math::complement(dist, alpha / 2.0));
}

// A mean square that the formulas can use: finite and not below zero.
bool usable(double ms) { return std::isfinite(ms) && ms >= 0.0; }

// A variance limit below zero is reported as zero; not a number stays so.
double not_below_zero(double x) { return x < 0.0 ? 0.0 : x; }

// The SD interval: the roots of the variance limits.
Interval sd_of(double var_lo, double var_hi) {
  Interval sd;
  sd.lo = std::sqrt(not_below_zero(var_lo));
  sd.hi = std::sqrt(not_below_zero(var_hi));
  return sd;
}

// The root of a sum of squares that rounding may have left a little below
// zero.
double root(double v) { return std::sqrt(not_below_zero(v)); }

}  // namespace

Interval chi_square_sd_interval(double ms, double n, double alpha) {
  // The exact interval of a variance from its mean square with n degrees
  // of freedom, since n ms / sigma^2 is chi-square with n degrees of freedom
  // (as in Burdick and Graybill 1992),
  // [n ms / chi2(1 - alpha/2, n), n ms / chi2(alpha/2, n)].
  if (!usable(ms)) return Interval{};
  const Quantiles q = chi2_quantiles(n, alpha);
  return sd_of(n * ms / q.upper, n * ms / q.lower);
}

double coverage_factor(double nu, double alpha) { return t_upper_quantile(nu, alpha); }

void pair_intervals(const MeanSquarePair& p, double alpha, ClassicalIntervals& out) {
  const double n1 = p.n1, n2 = p.n2;
  const double msb = p.ms1, mse = p.ms2;

  // 1. Quantiles and the shorthands of Burdick, R. K. and Graybill, F. A.
  //    (1992), "Confidence Intervals on Variance Components", Marcel Dekker,
  //    ch. 3: G_i = 1 - n_i / chi2(1 - alpha/2, n_i),
  //           H_i = n_i / chi2(alpha/2, n_i) - 1.
  const Quantiles chi1 = chi2_quantiles(n1, alpha);
  const Quantiles chi2 = chi2_quantiles(n2, alpha);
  const Quantiles f12 = f_quantiles(n1, n2, alpha);
  const double g1 = 1.0 - n1 / chi1.upper;
  const double h1 = n1 / chi1.lower - 1.0;
  const double g2 = 1.0 - n2 / chi2.upper;
  const double h2 = n2 / chi2.lower - 1.0;

  // 2. Analytical variance: the exact interval of ms2.
  if (usable(mse)) out.sd_analytical = sd_of(n2 * mse / chi2.upper, n2 * mse / chi2.lower);

  if (usable(msb) && usable(mse)) {
    const double a = p.c1 * msb;
    const double b = p.c2_sum * mse;

    // 3. Measurement variance c1 E(msb) + c2 E(mse): the modified
    //    large-sample interval of a sum of variances (Graybill, F. A. and
    //    Wang, C.-M., 1980, "Confidence intervals on nonnegative linear
    //    combinations of variances", J. Amer. Statist. Assoc. 75, 869-873):
    //      L = T - sqrt(G1^2 a^2 + G2^2 b^2),  U = T + sqrt(H1^2 a^2 + H2^2 b^2).
    const double tm = a + b;
    out.sd_measurement =
        sd_of(tm - root(g1 * g1 * a * a + g2 * g2 * b * b), tm + root(h1 * h1 * a * a + h2 * h2 * b * b));

    // 4. Sampling variance c1 E(msb) - c2 E(mse), which may be negative:
    //    the interval of a difference of Ting, N., Burdick, R. K., Graybill,
    //    F. A., Jeyaratnam, S. and Lu, T.-F. C. (1990), "Confidence intervals
    //    on linear combinations of variance components that are unrestricted
    //    in sign", J. Statist. Comput. Simul. 35, 135-143, with
    //    Fu = F(1 - alpha/2, n1, n2), Fl = F(alpha/2, n1, n2):
    //      G12 = ((Fu - 1)^2 - G1^2 Fu^2 - H2^2) / Fu
    //      H12 = ((1 - Fl)^2 - H1^2 Fl^2 - G2^2) / Fl
    //      L = T - sqrt(G1^2 a^2 + H2^2 d^2 + G12 a d)
    //      U = T + sqrt(H1^2 a^2 + G2^2 d^2 + H12 a d)
    //    (the sums are taken as zero if rounding leaves them just below).
    const double d = p.c2_difference * mse;
    const double fu = f12.upper;
    const double fl = f12.lower;
    const double g12 = ((fu - 1.0) * (fu - 1.0) - g1 * g1 * fu * fu - h2 * h2) / fu;
    const double h12 = ((1.0 - fl) * (1.0 - fl) - h1 * h1 * fl * fl - g2 * g2) / fl;
    const double ts = a - d;
    out.sd_sampling = sd_of(ts - root(g1 * g1 * a * a + h2 * h2 * d * d + g12 * a * d),
                            ts + root(h1 * h1 * a * a + g2 * g2 * d * d + h12 * a * d));

    // 5. Welch-Satterthwaite degrees of freedom of the measurement variance
    //    (Satterthwaite, F. E., 1946, "An approximate distribution of
    //    estimates of variance components", Biometrics Bulletin 2, 110-114;
    //    Welch, B. L., 1947, Biometrika 34, 28-35):
    //      nu = T^2 / (a^2 / n1 + b^2 / n2),
    //    and the coverage factor k_t = t((1 + P/100) / 2, nu). Both mean
    //    squares zero leave nu not a number.
    const double denominator = a * a / n1 + b * b / n2;
    if (denominator > 0.0) out.dof_measurement = tm * tm / denominator;
    out.k_t = t_upper_quantile(out.dof_measurement, alpha);
  }
}

void relative_intervals(double mean, double k, double sd_measurement, ClassicalIntervals& out) {
  // The measurement SD interval times 100 k / mean (limits in ascending
  // order, as a negative mean or k turns them round), and U' with k_t.
  if (!std::isfinite(mean) || mean == 0.0 || !std::isfinite(k)) return;
  const double u_lo = out.sd_measurement.lo * 100.0 * k / mean;
  const double u_hi = out.sd_measurement.hi * 100.0 * k / mean;
  if (!std::isnan(u_lo) && !std::isnan(u_hi)) {
    out.urel_measurement.lo = std::min(u_lo, u_hi);
    out.urel_measurement.hi = std::max(u_lo, u_hi);
  }
  out.urel_measurement_kt = out.k_t * sd_measurement * 100.0 / mean;
}

}  // namespace velmaro
