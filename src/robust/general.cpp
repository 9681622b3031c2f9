#include "robust/general.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "classical/general.h"

namespace velmaro {

namespace {

constexpr double nan = __builtin_nan("");

// Huber's constant and E psi_c(Z)^2 for a standard normal Z (Huber 1981).
constexpr double huber_c = 1.5;
constexpr double huber_c2 = huber_c * huber_c;
constexpr double huber_beta = 0.7785;

// Relative precision of every variance and scale.
constexpr double tolerance = 1e-12;
// A guard on the geochemical passes and the root finder's steps: a level
// that converges ends long before it.
constexpr int pass_guard = 100000;

double not_below_zero(double x) { return x < 0.0 ? 0.0 : x; }

double sample_mean(const GeneralSite& s, int j) {
  return s.r[j] == 2 ? (s.y[j][0] + s.y[j][1]) / 2.0 : s.y[j][0];
}

// The median of a list (the mean of the two middle values of an even
// count); the list is reordered.
double median_of(std::vector<double>& v) {
  if (v.empty()) return nan;
  const std::size_t h = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
  const double upper = v[h];
  if (v.size() % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h));
  return (lower + upper) / 2.0;
}

// The root of a nonincreasing continuous function g on [lo, hi], where
// g(lo) = glo > 0 >= g(hi) = ghi: Illinois steps (Dowell, M. and Jarratt,
// P., 1971, "A modified regula falsi method for computing the root of an
// equation", BIT 11, 168-174), a bisection (geometric while the bracket
// spans more than a factor 4) whenever two steps have not halved the
// bracket. Ends when the bracket is within `tolerance` of its upper end or
// g is zero; counts the evaluations in passes.
template <class G>
double bracketed_root(G g, double lo, double hi, double glo, double ghi, int& passes) {
  int side = 0;  // +1: the last two steps moved lo, -1: hi (the Illinois halving)
  double width = hi - lo;
  int since_halved = 0;
  while (hi - lo > tolerance * hi && passes < pass_guard) {
    double x;
    if (since_halved >= 2) {
      x = hi > 4.0 * lo && lo > 0.0 ? std::sqrt(lo) * std::sqrt(hi) : lo + (hi - lo) / 2.0;
      since_halved = 0;
      width = hi - lo;
    } else {
      x = hi - ghi * (hi - lo) / (ghi - glo);
      if (!(x > lo && x < hi)) x = lo + (hi - lo) / 2.0;
    }
    const double gx = g(x);
    ++passes;
    if (gx == 0.0) return x;
    if (gx > 0.0) {
      lo = x;
      glo = gx;
      if (side == 1) ghi /= 2.0;
      side = 1;
    } else {
      hi = x;
      ghi = gx;
      if (side == -1) glo /= 2.0;
      side = -1;
    }
    if (hi - lo <= width / 2.0) {
      width = hi - lo;
      since_halved = 0;
    } else {
      ++since_halved;
    }
  }
  return lo + (hi - lo) / 2.0;
}

// The upper end of a bracket: hi, or above it where rounding has left g(hi)
// above zero (g(hi) is at most zero in exact arithmetic).
template <class G>
double upper_end(G g, double hi, double& ghi, int& passes) {
  ghi = g(hi);
  ++passes;
  for (int k = 0; ghi > 0.0 && k < 64; ++k) {
    hi *= 2.0;
    ghi = g(hi);
    ++passes;
  }
  return hi;
}

// 1. The analytical equation sum_p min(dd_p / (2 va), c^2) = beta P for the
//    squared differences dd_p. Zero when the left side never exceeds beta P
//    (every difference zero, or too few of them above zero).
double analytical_variance(const std::vector<double>& dd, int& passes) {
  const double target = huber_beta * static_cast<double>(dd.size());
  double sum = 0.0, smallest = 0.0;
  int above_zero = 0;
  for (const double x : dd) {
    sum += x;
    if (x > 0.0) {
      smallest = above_zero == 0 ? x : std::min(smallest, x);
      ++above_zero;
    }
  }
  if (huber_c2 * above_zero <= target) return 0.0;
  if (!std::isfinite(sum)) return nan;  // squares beyond double precision
  const auto g = [&](double va) {
    double s = 0.0;
    for (const double x : dd) s += std::min(x / (2.0 * va), huber_c2);
    return s - target;
  };
  // Below the smallest difference's limit every term is c^2; above the
  // plain mean of dd / (2 beta) the left side is below beta P.
  const double lo = smallest / (2.0 * huber_c2);
  double ghi = 0.0;
  const double hi = upper_end(g, sum / (2.0 * target), ghi, passes);
  return bracketed_root(g, lo, hi, g(lo), ghi, passes);
}

// 2. The sampling equation sum_i min(ee_i / (2 (vs* + h_i va)), c^2) =
//    beta a, solved for u = vs* + min(h) va > 0; returns vs*. With va = 0
//    it is the equation of the measurement variance of duplicate samples.
double sampling_variance(const std::vector<double>& ee, const std::vector<double>& h, double va,
                         int& passes) {
  const double target = huber_beta * static_cast<double>(ee.size());
  const double h_min = *std::min_element(h.begin(), h.end());
  std::vector<double> extra(h.size());
  double sum = 0.0, at_zero = 0.0;
  for (std::size_t i = 0; i < ee.size(); ++i) {
    extra[i] = (h[i] - h_min) * va;
    sum += ee[i];
    if (ee[i] > 0.0) at_zero += extra[i] > 0.0 ? std::min(ee[i] / (2.0 * extra[i]), huber_c2) : huber_c2;
  }
  const double lower_end = -h_min * va;
  if (!std::isfinite(sum) || !std::isfinite(va)) return nan;  // squares beyond double precision
  // The left side's limit as u falls to zero is at most beta a: the lower end.
  if (at_zero <= target) return lower_end;
  const auto g = [&](double u) {
    double s = 0.0;
    for (std::size_t i = 0; i < ee.size(); ++i) s += std::min(ee[i] / (2.0 * (u + extra[i])), huber_c2);
    return s - target;
  };
  double ghi = 0.0;
  const double hi = upper_end(g, sum / (2.0 * target), ghi, passes);
  double lo = hi, glo = ghi;
  while (!(glo > 0.0)) {
    lo /= 256.0;
    if (!(lo > 0.0)) return lower_end;
    glo = g(lo);
    ++passes;
  }
  return bracketed_root(g, lo, hi, glo, ghi, passes) + lower_end;
}

// 3. The geochemical level on the site centres: its centre and scale.
struct Level {
  double centre = nan;
  double scale = nan;
};

Level geochemical_level(const std::vector<double>& centres, double fall_back, int& passes) {
  Level out;
  std::vector<double> work(centres);
  const double a = static_cast<double>(centres.size());
  double am = median_of(work);
  for (std::size_t i = 0; i < centres.size(); ++i) work[i] = std::fabs(centres[i] - am);
  double s = 1.483 * median_of(work);
  if (!(s > 0.0)) s = fall_back;
  out.centre = am;
  const double bound = huber_c * std::sqrt((a - 1.0) / a);
  const double divisor = huber_beta * (a - 1.0);
  while (!std::isnan(s) && passes < pass_guard) {
    const double b = bound * s;
    double sum1 = 0.0, sum2 = 0.0;
    for (const double m : centres) {
      const double w = std::max(-b, std::min(b, m - am));
      sum1 += w;
      sum2 += w * w;
    }
    const double s1 = s;
    s = std::sqrt(sum2 / divisor);
    am += sum1 / a;
    ++passes;
    if (!(std::fabs(s - s1) > tolerance * s)) break;
  }
  out.centre = am;
  out.scale = s;
  return out;
}

bool finite_values(const GeneralTable& t) {
  for (const GeneralSite& s : t)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < s.r[j]; ++k)
        if (!std::isfinite(s.y[j][k])) return false;
  return true;
}

}  // namespace

GeneralFigures robust_general(const GeneralTable& t, double analytical_sd) {
  GeneralFigures f;
  if (t.empty() || !finite_values(t)) return f;

  // The differences of each level and the site centres.
  std::vector<double> dd, ee, h, centres;
  ee.reserve(t.size());
  h.reserve(t.size());
  centres.reserve(t.size());
  for (const GeneralSite& s : t) {
    for (int j = 0; j < 2; ++j)
      if (s.r[j] == 2) dd.push_back((s.y[j][0] - s.y[j][1]) * (s.y[j][0] - s.y[j][1]));
    const double m1 = sample_mean(s, 0), m2 = sample_mean(s, 1);
    ee.push_back((m1 - m2) * (m1 - m2));
    h.push_back((1.0 / s.r[0] + 1.0 / s.r[1]) / 2.0);
    centres.push_back((m1 + m2) / 2.0);
    if (s.r[0] + s.r[1] != t.front().r[0] + t.front().r[1]) f.mixed_sites = true;
  }

  // The geochemical fall-back scale from the classical analysis.
  const GeneralFigures classical = classical_general(t, nan);
  const double fall_back = std::sqrt(classical.ms_t / classical.k3);

  double mean_h = 0.0;
  for (const double x : h) mean_h += x;
  mean_h /= static_cast<double>(h.size());

  const Level g = geochemical_level(centres, fall_back, f.passes[2]);
  f.mean = g.centre;
  const double s3_squared = g.scale * g.scale;

  if (!dd.empty()) {
    f.va = analytical_variance(dd, f.passes[0]);
    f.vs_star = sampling_variance(ee, h, f.va, f.passes[1]);
    f.vs = not_below_zero(f.vs_star);
    f.vm = f.vs + f.va;
    f.vg_star = s3_squared - f.vs_star / 2.0 - f.va * mean_h / 2.0;
  } else {
    // Duplicate samples alone: one equation for the measurement variance.
    f.vm = sampling_variance(ee, h, 0.0, f.passes[1]);
    f.vg_star = s3_squared - f.vm / 2.0;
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
