#include "robust/general.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "classical/anova.h"
#include "classical/general.h"
#include "general_tables.h"
#include "robust/rivada.h"

namespace velmaro {
namespace {

constexpr double nan = __builtin_nan("");
using Long = long double;

// ---------------------------------------------------------------------------
// A slow, literal implementation of the general robust equations, written
// apart from the one under test: long double, every equation solved by
// plain bisection of the variance itself (not of a shifted variable), the
// lower end tested by the left side's value there (a term whose variance is
// zero counts c^2 when its difference is not zero), medians by a full sort.
// (200 halvings bring any bracket here down to the precision of a long
// double.)

constexpr Long lc = 1.5L;
constexpr Long lbeta = 0.7785L;

struct Literal {
  Long va = 0, vs_star = 0, vg_star = 0, vm = 0, mean = 0;
};

Long literal_median(std::vector<Long> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The term min(x / (2 var), c^2), its limit c^2 (or 0 for x = 0) at var 0.
Long term(Long x, Long var) {
  if (var <= 0) return x > 0 ? lc * lc : 0;
  return std::min(x / (2 * var), lc * lc);
}

// The root of left(v) = target on [lo, hi], left falling: lo itself when
// left(lo) <= target.
template <class Left>
Long bisect(Left left, Long target, Long lo, Long hi) {
  if (left(lo) <= target) return lo;
  for (int k = 0; k < 200; ++k) {
    const Long mid = (lo + hi) / 2;
    if (left(mid) > target) lo = mid; else hi = mid;
  }
  return (lo + hi) / 2;
}

Literal literal_robust(const GeneralTable& t) {
  Literal out;
  std::vector<Long> d, e, h, centres;
  Long sum_d2 = 0, sum_e2 = 0;
  for (const GeneralSite& s : t) {
    Long m[2];
    for (int j = 0; j < 2; ++j) {
      if (s.r[j] == 2) {
        d.push_back(static_cast<Long>(s.y[j][0]) - static_cast<Long>(s.y[j][1]));
        sum_d2 += d.back() * d.back();
        m[j] = (static_cast<Long>(s.y[j][0]) + static_cast<Long>(s.y[j][1])) / 2;
      } else {
        m[j] = static_cast<Long>(s.y[j][0]);
      }
    }
    e.push_back(m[0] - m[1]);
    sum_e2 += e.back() * e.back();
    h.push_back((1.0L / s.r[0] + 1.0L / s.r[1]) / 2);
    centres.push_back((m[0] + m[1]) / 2);
  }
  const Long a = static_cast<Long>(t.size());

  // Analytical level.
  if (!d.empty()) {
    const auto left = [&](Long va) {
      Long sum = 0;
      for (const Long x : d) sum += term(x * x, va);
      return sum;
    };
    const Long P = static_cast<Long>(d.size());
    out.va = bisect(left, lbeta * P, 0, sum_d2 / (2 * lbeta * P) + 1);
  }
  // Sampling level (duplicates alone: va = 0 and vs* is vm).
  Long h_min = *std::min_element(h.begin(), h.end());
  const auto left = [&](Long vs) {
    Long sum = 0;
    for (std::size_t i = 0; i < e.size(); ++i) sum += term(e[i] * e[i], vs + h[i] * out.va);
    return sum;
  };
  const Long lower = -h_min * out.va;
  out.vs_star = bisect(left, lbeta * a, lower, lower + sum_e2 / (2 * lbeta * a) + 1);

  // Geochemical level: winsorising about the centre as the balanced analysis
  // does it.
  Long am = literal_median(centres);
  std::vector<Long> dev;
  for (const Long m : centres) dev.push_back(std::fabs(m - am));
  Long s = 1.483L * literal_median(dev);
  if (!(s > 0)) {
    const GeneralFigures classical = classical_general(t, nan);
    s = std::sqrt(static_cast<Long>(classical.ms_t) / static_cast<Long>(classical.k3));
  }
  for (int pass = 0; pass < 1000000 && !std::isnan(s); ++pass) {
    const Long bound = lc * std::sqrt((a - 1) / a) * s;
    Long sum1 = 0, sum2 = 0;
    for (const Long m : centres) {
      Long w = m - am;
      if (w > bound) w = bound;
      if (w < -bound) w = -bound;
      sum1 += w;
      sum2 += w * w;
    }
    const Long before = s;
    s = std::sqrt(sum2 / (lbeta * (a - 1)));
    am += sum1 / a;
    if (std::fabs(s - before) <= 1e-13L * s) break;
  }
  Long mean_h = 0;
  for (const Long x : h) mean_h += x / a;
  out.mean = am;
  if (d.empty()) {
    out.vm = out.vs_star;
    out.vg_star = s * s - out.vm / 2;
  } else {
    out.vg_star = s * s - out.vs_star / 2 - out.va * mean_h / 2;
    out.vm = std::max(out.vs_star, 0.0L) + out.va;
  }
  return out;
}

void expect_close(double got, Long want, double scale, double tolerance) {
  EXPECT_NEAR(got, static_cast<double>(want), tolerance * scale) << "want " << static_cast<double>(want);
}

// ---------------------------------------------------------------------------

// The example of the header: no term reaches c^2, so every equation has its
// plain solution (each found to 1e-12 relative).
TEST(RobustGeneral, WorkedExample) {
  GeneralTable t;
  for (int i = 0; i < 4; ++i) {
    GeneralSite s;
    s.site = i + 1;
    s.r[0] = 2;
    s.r[1] = 1;
    s.y[0][0] = 10.0 * i + 1;
    s.y[0][1] = 10.0 * i + 2;
    s.y[1][0] = 10.0 * i + 3;
    t.push_back(s);
  }
  const GeneralFigures f = robust_general(t, nan);
  EXPECT_NEAR(f.va, 0.5 / 0.7785, 1e-12);
  EXPECT_NEAR(f.vs_star, 0.75 / 0.7785, 1e-12);
  EXPECT_NEAR(f.vg_star, (500.0 / 3.0 - 0.375 - 0.1875) / 0.7785, 1e-11);
  EXPECT_EQ(f.mean, 17.25);
  EXPECT_EQ(f.vs, f.vs_star);
  EXPECT_EQ(f.vg, f.vg_star);
  EXPECT_NEAR(f.vm, f.va + f.vs, 1e-15);
  EXPECT_TRUE(f.parts_told_apart);
  EXPECT_TRUE(std::isnan(f.ms_t));
  EXPECT_TRUE(std::isnan(f.k1));
  EXPECT_GT(f.passes[0], 0);
  EXPECT_GT(f.passes[2], 0);
}

// On generated tables of every pattern, clean and with outliers (so that
// terms reach c^2), the estimator agrees with the literal equations.
TEST(RobustGeneral, AgreesWithTheLiteralEquations) {
  const Pattern patterns[] = {Pattern::balanced, Pattern::three_value, Pattern::half_and_half,
                              Pattern::random_mix, Pattern::duplicates};
  struct Model {
    int n;
    double sg, ss, sa, outliers;
  };
  const Model models[] = {
      {8, 10.0, 3.0, 2.0, 0.0},  {30, 10.0, 3.0, 2.0, 0.05}, {30, 1.0, 0.2, 2.0, 0.0},
      {15, 0.5, 3.0, 0.1, 0.1},  {5, 10.0, 0.0, 2.0, 0.0},   {60, 10.0, 3.0, 2.0, 0.2},
  };
  std::uint64_t seed = 7;
  for (const Pattern p : patterns)
    for (const Model& m : models)
      for (int rep = 0; rep < 3; ++rep) {
        SCOPED_TRACE(testing::Message() << pattern_name(p) << " n " << m.n << " ss " << m.ss << " seed " << seed);
        const GeneralTable t = general_table(m.n, seed++, p, 100.0, m.sg, m.ss, m.sa, m.outliers);
        const GeneralFigures f = robust_general(t, nan);
        const Literal l = literal_robust(t);
        const double scale = static_cast<double>(l.vm);
        expect_close(f.mean, l.mean, std::fabs(static_cast<double>(l.mean)), 1e-10);
        expect_close(f.vm, l.vm, scale, 1e-10);
        expect_close(f.vg_star, l.vg_star, std::max(scale, std::fabs(static_cast<double>(l.vg_star))), 1e-9);
        if (p == Pattern::duplicates) {
          EXPECT_FALSE(f.parts_told_apart);
          EXPECT_TRUE(std::isnan(f.va));
          EXPECT_TRUE(std::isnan(f.vs_star));
        } else {
          expect_close(f.va, l.va, scale, 1e-10);
          expect_close(f.vs_star, l.vs_star, scale, 1e-10);
        }
      }
}

// On balanced tables the general estimator finds the fixed points of the
// balanced single-precision analysis (va = mse, vs* = (msb - mse) / 2,
// vg* = (msl - msb) / 4): its standard deviations and robust mean lie within
// 4e-6 relative of that analysis's figures where every component is above a
// tenth of the measurement variance and no level needs more than 300 passes
// (elsewhere the single-precision iteration stops farther off).
TEST(RobustGeneral, BalancedTablesAgreeWithTheSinglePrecisionAnalysis) {
  auto d = std::make_unique<Design>();
  auto r = std::make_unique<Anova>();
  auto w = std::make_unique<RobustWork>();
  int compared = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const int n = 8 + static_cast<int>(seed % 5) * 10;
    const GeneralTable t = rounded_to_float(general_table(n, seed, Pattern::balanced, 100.0, 10.0, 3.0, 2.0,
                                                          seed % 3 == 0 ? 0.05 : 0.0, 1.3));
    load_balanced(t, *d);
    anova(*d, *r);
    rivada(*d, *r, *w);
    const double va = static_cast<double>(r->se) * static_cast<double>(r->se);
    const double vs = static_cast<double>(r->sb) * static_cast<double>(r->sb);
    const double vg = static_cast<double>(r->sl) * static_cast<double>(r->sl);
    const double vm = va + vs;
    const bool passes_ok =
        w->level[0].passes <= 300 && w->level[1].passes <= 300 && w->level[2].passes <= 300;
    if (!(va > vm / 10 && vs > vm / 10 && vg > vm / 10 && passes_ok)) continue;
    ++compared;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << n);
    const GeneralFigures f = robust_general(t, nan);
    const struct {
      const char* what;
      double general, balanced;
    } figures[] = {
        {"analytical SD", std::sqrt(f.va), static_cast<double>(r->se)},
        {"sampling SD", std::sqrt(f.vs), static_cast<double>(r->sb)},
        {"geochemical SD", std::sqrt(f.vg), static_cast<double>(r->sl)},
        {"measurement SD", std::sqrt(f.vm), static_cast<double>(r->smo)},
        {"robust mean", f.mean, static_cast<double>(r->am)},
    };
    for (const auto& x : figures) {
      SCOPED_TRACE(x.what);
      EXPECT_NEAR(x.general, x.balanced, 4e-6 * std::fabs(x.balanced));
    }
  }
  EXPECT_GE(compared, 40);  // the conditions hold for most of these tables
}

GeneralSite three_values(int number, double a1, double a2, double b1) {
  GeneralSite s;
  s.site = number;
  s.r[0] = 2;
  s.r[1] = 1;
  s.y[0][0] = a1;
  s.y[0][1] = a2;
  s.y[1][0] = b1;
  return s;
}

// Hand-made tables where particular branches decide: most site centres
// alike (the median absolute deviation is zero: the geochemical fall-back
// sqrt(MS_T / k3)), one site far out (its centre winsorised), an
// analytical difference far out (its term at c^2), and two sites only.
TEST(RobustGeneral, HandMadeTablesAgreeWithTheLiteralEquations) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 3>> sites;  // S1A1, S1A2, S2A1
  };
  const Case cases[] = {
      {"centres alike", {{9, 11, 10}, {10, 10.5, 9.75}, {10.5, 9.5, 10}, {20, 21, 22}, {5, 6, 4}}},
      {"one site far out", {{9, 11, 10}, {12, 12.5, 13.75}, {10.5, 9.5, 11}, {80, 81, 79}, {8, 9, 7}, {11, 10, 9}}},
      {"one analysis far out", {{9, 11, 10}, {12, 32.5, 13.75}, {10.5, 9.5, 11}, {14, 13, 15}, {8, 9, 7}, {11, 10, 9}}},
      {"two sites", {{9, 11, 10}, {12, 12.5, 13.75}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeneralTable t;
    for (const auto& v : c.sites) t.push_back(three_values(static_cast<int>(t.size()) + 1, v[0], v[1], v[2]));
    const GeneralFigures f = robust_general(t, nan);
    const Literal l = literal_robust(t);
    const double scale = static_cast<double>(l.vm);
    expect_close(f.mean, l.mean, std::fabs(static_cast<double>(l.mean)), 1e-10);
    expect_close(f.va, l.va, scale, 1e-10);
    expect_close(f.vs_star, l.vs_star, scale, 1e-10);
    expect_close(f.vg_star, l.vg_star, std::max(scale, std::fabs(static_cast<double>(l.vg_star))), 1e-9);
  }
}

// The edges: one site, every value alike, no analytical or sampling
// difference, too few differences above zero, values that are not finite.
TEST(RobustGeneral, Edges) {
  const GeneralFigures one = robust_general({three_values(1, 10.0, 12.0, 15.0)}, nan);
  EXPECT_FALSE(std::isnan(one.va));
  EXPECT_FALSE(std::isnan(one.vs));
  EXPECT_TRUE(std::isnan(one.vg));
  EXPECT_EQ(one.mean, 13.0);  // the site centre (11 + 15) / 2

  GeneralTable alike;
  for (int i = 1; i <= 5; ++i) alike.push_back(three_values(i, 4.0, 4.0, 4.0));
  const GeneralFigures f = robust_general(alike, nan);
  EXPECT_EQ(f.va, 0.0);
  EXPECT_EQ(f.vs_star, 0.0);
  EXPECT_EQ(f.vs, 0.0);
  EXPECT_EQ(f.vg, 0.0);
  EXPECT_EQ(f.vm, 0.0);
  EXPECT_EQ(f.mean, 4.0);

  // Analyses alike, samples not: va = 0 and vs* is the plain root.
  GeneralTable no_analytical;
  for (int i = 1; i <= 6; ++i) no_analytical.push_back(three_values(i, 10.0 * i, 10.0 * i, 10.0 * i + 1.0));
  const GeneralFigures g = robust_general(no_analytical, nan);
  EXPECT_EQ(g.va, 0.0);
  EXPECT_NEAR(g.vs, 1.0 / (2.0 * 0.7785), 1e-12);

  // Samples alike at every site, analyses not: vs* stays at the lower end
  // -min(h) va, vs = 0.
  GeneralTable no_sampling;
  for (int i = 1; i <= 6; ++i) no_sampling.push_back(three_values(i, 10.0 * i - 1.0, 10.0 * i + 1.0, 10.0 * i));
  const GeneralFigures s = robust_general(no_sampling, nan);
  EXPECT_GT(s.va, 0.0);
  EXPECT_EQ(s.vs_star, -0.75 * s.va);
  EXPECT_EQ(s.vs, 0.0);

  // One analytical difference in five above zero: c^2 = 2.25 < 0.7785 x 5,
  // so the left side never reaches beta P and va is zero.
  GeneralTable few;
  for (int i = 1; i <= 5; ++i) few.push_back(three_values(i, 10.0 * i, 10.0 * i + (i == 3 ? 1.0 : 0.0), 10.0 * i + 2.0));
  EXPECT_EQ(robust_general(few, nan).va, 0.0);

  // No site; values not finite: figures not numbers, at once.
  const double bad[] = {nan, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const double x : bad) {
    SCOPED_TRACE(x);
    GeneralTable t = alike;
    t[2].y[0][1] = x;
    const GeneralFigures b = robust_general(t, nan);
    EXPECT_TRUE(std::isnan(b.va));
    EXPECT_TRUE(std::isnan(b.vm));
    EXPECT_TRUE(std::isnan(b.vg));
    EXPECT_TRUE(std::isnan(b.mean));
  }
  EXPECT_TRUE(std::isnan(robust_general({}, nan).vm));
  // A value that no sample reads (sample 2's second slot at r = 1) is left alone.
  GeneralTable unread = alike;
  unread[1].y[1][1] = nan;
  EXPECT_EQ(robust_general(unread, nan).vm, 0.0);

  // Differences whose squares overflow: not numbers, without a hang.
  GeneralTable huge;
  for (int i = 1; i <= 4; ++i) huge.push_back(three_values(i, 1e300 * i, -1e300 * i, 5e299));
  const GeneralFigures hf = robust_general(huge, nan);
  EXPECT_TRUE(std::isnan(hf.va));
  EXPECT_TRUE(std::isnan(hf.vm));
}

// Duplicate samples alone: the measurement variance only, unless the
// laboratory's analytical SD is given.
TEST(RobustGeneral, DuplicateSamplesAlone) {
  const GeneralTable t = general_table(12, 99, Pattern::duplicates, 50.0, 5.0, 2.0, 1.0);
  const GeneralFigures f = robust_general(t, nan);
  EXPECT_FALSE(f.parts_told_apart);
  EXPECT_TRUE(std::isnan(f.va));
  EXPECT_TRUE(std::isnan(f.vs));
  EXPECT_GT(f.vm, 0.0);
  EXPECT_EQ(f.passes[0], 0);
  const GeneralFigures g = robust_general(t, 1.0);
  EXPECT_TRUE(g.parts_told_apart);
  EXPECT_EQ(g.va, 1.0);
  EXPECT_EQ(g.vs_star, f.vm - 1.0);
  EXPECT_EQ(g.vm, f.vm);
  EXPECT_EQ(g.vg, f.vg);
  const GeneralFigures big = robust_general(t, 100.0);
  EXPECT_EQ(big.vs, 0.0);
}

}  // namespace
}  // namespace velmaro
