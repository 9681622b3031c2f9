#include "robust/outliers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classical/anova.h"
#include "platform/fmath.h"
#include "robust/rivada.h"

namespace velmaro {
namespace {

using Site = std::array<float, 4>;  // sample 1 analyses 1, 2; sample 2 analyses 1, 2

struct Analysis {
  Design d;
  Anova r;
  RobustWork w;
  RobustResult robust;
  RobustDetail detail;
};

// Both analyses of a table, then its detail, as a command-line run makes
// them (rivada is the scalar twin of the lanes).
Analysis& analyse(const std::vector<Site>& sites) {
  static const std::unique_ptr<Analysis> a = std::make_unique<Analysis>();
  a->d.set_shape(static_cast<int>(sites.size()), 2, 2);
  for (int i = 1; i <= a->d.nlabs(); ++i)
    for (int v = 0; v < 4; ++v) {
      const float x = sites[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(v)];
      a->d.x(i, v / 2 + 1, v % 2 + 1) = x;
      a->d.ln(i, v / 2 + 1, v % 2 + 1) = log_f(x);
    }
  anova(a->d, a->r);
  rivada(a->d, a->r, a->w);
  robust_figures(a->r, a->w, 2.0f, a->robust);
  robust_detail(a->d, a->r, a->robust, a->detail);
  return *a;
}

// A nested normal table: site, sample and analysis deviations about a mean.
std::vector<Site> normal_table(std::mt19937& rng, int sites, double mean, double sg, double ss, double sa) {
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<Site> t;
  for (int i = 0; i < sites; ++i) {
    const double g = mean + sg * z(rng);
    Site s;
    for (int b = 0; b < 2; ++b) {
      const double smp = g + ss * z(rng);
      for (int k = 0; k < 2; ++k) s[static_cast<std::size_t>(b * 2 + k)] = static_cast<float>(smp + sa * z(rng));
    }
    t.push_back(s);
  }
  return t;
}

// The slow recomputation: every residual about the final centres, by the
// formula written out, each group's largest.
struct Slow {
  int limited[3] = {};
  int residuals[3] = {};
  std::vector<Outlier> outliers;  // in the order of the table
};

Slow recompute(const Analysis& a) {
  Slow s;
  const Design& d = a.d;
  auto size = [](double residual, double m, float scale) {
    return std::fabs(residual) / (std::sqrt((m - 1.0) / m) * static_cast<double>(scale));
  };
  for (int i = 1; i <= d.nlabs(); ++i) {
    for (int j = 1; j <= 2; ++j) {
      double largest = 0;
      for (int k = 1; k <= 2; ++k) {
        const double z = size(double(d.x(i, j, k)) - double(a.r.batch(i, j)), 2.0, a.robust.scale[0]);
        ++s.residuals[0];
        if (z > 1.5) ++s.limited[0];
        largest = std::max(largest, z);
      }
      if (largest > 3.0) {
        Outlier o;
        o.level = 0, o.site = i, o.sample = j, o.size = largest;
        s.outliers.push_back(o);
      }
    }
    double largest = 0;
    for (int j = 1; j <= 2; ++j) {
      const double z = size(double(a.r.batch(i, j)) - double(a.r.labs[i]), 2.0, a.robust.scale[1]);
      ++s.residuals[1];
      if (z > 1.5) ++s.limited[1];
      largest = std::max(largest, z);
    }
    if (largest > 3.0) {
      Outlier o;
      o.level = 1, o.site = i, o.size = largest;
      s.outliers.push_back(o);
    }
    const double z = size(double(a.r.labs[i]) - double(a.r.am), double(d.nlabs()), a.robust.scale[2]);
    ++s.residuals[2];
    if (z > 1.5) ++s.limited[2];
    if (z > 3.0) {
      Outlier o;
      o.level = 2, o.site = i, o.size = z;
      s.outliers.push_back(o);
    }
  }
  return s;
}

// The detail against the slow recomputation: the same counts, and the same
// outliers with the same sizes, largest first.
void check_against_slow(const Analysis& a) {
  const Slow s = recompute(a);
  int outliers[3] = {};
  for (const Outlier& o : s.outliers) ++outliers[o.level];
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(a.detail.residuals[level], s.residuals[level]);
    EXPECT_EQ(a.detail.limited[level], s.limited[level]);
    EXPECT_EQ(a.detail.outlier_count[level], outliers[level]);
  }
  ASSERT_EQ(a.detail.outliers.size(), s.outliers.size());
  for (std::size_t n = 0; n < a.detail.outliers.size(); ++n) {
    const Outlier& o = a.detail.outliers[n];
    if (n > 0) {
      // Largest first, equal sizes in the order of the table: site, level,
      // sample.
      const Outlier& p = a.detail.outliers[n - 1];
      EXPECT_GE(p.size, o.size);
      if (p.size == o.size) {
        EXPECT_TRUE(p.site < o.site || (p.site == o.site && (p.level < o.level ||
                                                             (p.level == o.level && p.sample < o.sample))))
            << "equal sizes at " << n << ": site " << p.site << " sample " << p.sample << ", then site "
            << o.site << " sample " << o.sample;
      }
    }
    bool found = false;
    for (const Outlier& x : s.outliers)
      found = found || (x.level == o.level && x.site == o.site && x.sample == o.sample && x.size == o.size);
    EXPECT_TRUE(found) << "level " << o.level << " site " << o.site << " sample " << o.sample;
  }
}

bool has(const RobustDetail& d, int level, int site, int sample) {
  for (const Outlier& o : d.outliers)
    if (o.level == level && o.site == site && o.sample == sample) return true;
  return false;
}

// The size formula: a residual at the winsorising limit of its level has
// size 1.5; a scale of zero, below zero or not a number measures nothing.
TEST(ResidualSize, LimitOfTheLastPassIsOneAndAHalf) {
  struct Case {
    double residual;
    int m;
    double scale;
    double size;
  };
  const Case cases[] = {
      {1.5 * std::sqrt(0.5) * 2.0, 2, 2.0, 1.5},          // the analytical limit c1 x scale
      {-3.0 * std::sqrt(0.5), 2, 1.0, 3.0},               // sign does not count
      {1.5 * std::sqrt(19.0 / 20.0) * 4.0, 20, 4.0, 1.5},  // the geochemical limit of 20 sites
      {0.0, 2, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.residual);
    EXPECT_NEAR(residual_size(c.residual, c.m, c.scale), c.size, 1e-12);
  }
  EXPECT_TRUE(std::isnan(residual_size(1.0, 2, 0.0)));
  EXPECT_TRUE(std::isnan(residual_size(1.0, 2, -1.0)));
  EXPECT_TRUE(std::isnan(residual_size(1.0, 2, std::nan(""))));
  EXPECT_TRUE(std::isnan(residual_size(1.0, 2, INFINITY)));
}

// Planted outliers: an analysis, a sample and a site far out, each found at
// its own level (and the sample's site not taken for a site outlier).
TEST(RobustDetail, PlantedOutliersFoundAtTheirLevel) {
  std::mt19937 rng(2461);
  for (int table = 0; table < 10; ++table) {
    SCOPED_TRACE("table " + std::to_string(table));
    std::vector<Site> t = normal_table(rng, 60, 100.0, 10.0, 3.0, 1.0);
    t[6][3] += 12.0f;                          // site 7, sample 2: one analysis
    t[19][0] += 30.0f, t[19][1] += 30.0f;      // site 20: sample 1
    for (float& x : t[44]) x += 80.0f;          // site 45: the whole site
    const Analysis& a = analyse(t);
    EXPECT_TRUE(has(a.detail, 0, 7, 2));
    EXPECT_TRUE(has(a.detail, 1, 20, 0));
    EXPECT_TRUE(has(a.detail, 2, 45, 0));
    EXPECT_FALSE(has(a.detail, 0, 20, 1));  // a sample moved whole: its analyses agree
    check_against_slow(a);
    // The planted ones are the largest of their levels.
    const Outlier& top = a.detail.outliers.front();
    EXPECT_GT(top.size, 5.0);
  }
}

// Two samples of a site with the same spread between their analyses are
// equally far out: they are listed sample 1 first, whichever sort the C++
// library has (the native and the WebAssembly builds have different ones).
TEST(RobustDetail, EqualOutliersInTheOrderOfTheTable) {
  std::mt19937 rng(5150);
  std::vector<Site> t = normal_table(rng, 60, 100.0, 10.0, 3.0, 1.0);
  // Every third site: both samples with analyses 30 apart, so 40 analytical
  // outliers of one size (more than a sort handles by insertion alone).
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < 60; i += 3) {
    const float base = 90.0f + static_cast<float>(i % 7);
    t[static_cast<std::size_t>(i)] = {base, base + 30.0f, base + 4.0f, base + 34.0f};
    expected.emplace_back(i + 1, 1);
    expected.emplace_back(i + 1, 2);
  }
  const Analysis& a = analyse(t);
  std::vector<std::pair<int, int>> analytical;
  for (const Outlier& o : a.detail.outliers)
    if (o.level == 0) analytical.emplace_back(o.site, o.sample);
  EXPECT_EQ(analytical, expected);
  check_against_slow(a);
}

// Clean normal tables: about 0.27 % of the residuals beyond three scales
// and 13.4 % beyond 1.5 (two-sided normal tails), at every level.
TEST(RobustDetail, CleanNormalTablesHaveFewOutliers) {
  std::mt19937 rng(977);
  int residuals[3] = {}, outliers[3] = {}, limited[3] = {};
  for (int table = 0; table < 20; ++table) {
    const Analysis& a = analyse(normal_table(rng, 2000, 500.0, 40.0, 8.0, 3.0));
    if (table < 2) check_against_slow(a);
    for (int level = 0; level < 3; ++level) {
      residuals[level] += a.detail.residuals[level];
      limited[level] += a.detail.limited[level];
    }
    // Outliers in residuals: both residuals of a pair of two lie beyond.
    for (const Outlier& o : a.detail.outliers) outliers[o.level] += o.level == 2 ? 1 : 2;
  }
  // Bounds: the expected fraction +- about four binomial standard errors
  // (40000 residuals at the geochemical level, 160000 below it).
  const double lo[3] = {0.0020, 0.0020, 0.0016}, hi[3] = {0.0035, 0.0035, 0.0040};
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const double out = double(outliers[level]) / residuals[level];
    const double lim = double(limited[level]) / residuals[level];
    EXPECT_GT(out, lo[level]);
    EXPECT_LT(out, hi[level]);
    EXPECT_NEAR(lim, 0.1336, 0.01);
  }
}

// The picture's sites: up to 200 sites every value with its marks; above,
// the site centres alone.
TEST(RobustDetail, SitesForThePicture) {
  std::mt19937 rng(5);
  std::vector<Site> t = normal_table(rng, 30, 10.0, 2.0, 0.5, 0.2);
  t[3][1] += 5.0f;
  const Analysis& a = analyse(t);
  ASSERT_EQ(a.detail.sites.size(), 30u);
  ASSERT_EQ(a.detail.site_centres.size(), 30u);
  EXPECT_EQ(a.detail.sites[3].value[1], t[3][1]);
  EXPECT_EQ(a.detail.sites[3].value_mark[1], 2);
  EXPECT_EQ(a.detail.sites[3].centre, a.r.labs[4]);
  const Analysis& b = analyse(normal_table(rng, 201, 10.0, 2.0, 0.5, 0.2));
  EXPECT_TRUE(b.detail.sites.empty());
  EXPECT_EQ(b.detail.site_centres.size(), 201u);
}

// A scale of zero (every analysis of a sample the same) measures nothing:
// no outlier and no limited value at that level.
TEST(RobustDetail, ZeroScaleGivesNoOutliers) {
  std::vector<Site> t;
  for (int i = 0; i < 10; ++i) {
    const float x = 10.0f + static_cast<float>(i);
    t.push_back({x, x, x + 0.5f * static_cast<float>(i % 3), x + 0.5f * static_cast<float>(i % 3)});
  }
  const Analysis& a = analyse(t);
  EXPECT_EQ(a.robust.scale[0], 0.0f);
  EXPECT_EQ(a.detail.limited[0], 0);
  EXPECT_EQ(a.detail.outlier_count[0], 0);
  check_against_slow(a);
}

// The robust uncertainty factor, from the robust analysis of the logarithms:
// on clean log-normal tables within a few percent of the classical factor;
// with outliers planted, nearer to the clean table's factor than the
// classical one.
TEST(RobustUfactor, NearTheClassicalOnCleanLogNormalAndRobustToOutliers) {
  struct Logs {
    Design d;
    Anova r;
    RobustWork w;
  };
  static const std::unique_ptr<Logs> logs = std::make_unique<Logs>();
  auto factors = [](const std::vector<Site>& t, double (&robust)[3], float (&classical)[3]) {
    Design& d = logs->d;
    d.set_shape(static_cast<int>(t.size()), 2, 2);
    for (int i = 1; i <= d.nlabs(); ++i)
      for (int v = 0; v < 4; ++v) {
        const float x = t[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(v)];
        d.x(i, v / 2 + 1, v % 2 + 1) = x;
        d.ln(i, v / 2 + 1, v % 2 + 1) = log_f(x);
      }
    anova(d, logs->r);
    ClassicalResult c;
    classical_figures(logs->r, d, 2.0f, c);
    for (int k = 0; k < 3; ++k) classical[k] = c.ufactor[k];
    // The robust analysis on the logarithms, as the variable loop runs it.
    for (int i = 1; i <= d.nlabs(); ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 2; ++k) d.x(i, j, k) = d.ln(i, j, k);
    anova(d, logs->r);
    rivada(d, logs->r, logs->w);
    RobustResult r;
    robust_figures(logs->r, logs->w, 2.0f, r);
    RobustDetail detail;
    robust_ufactors(r, 2.0f, detail);
    EXPECT_TRUE(detail.ufactor_computed);
    for (int k = 0; k < 3; ++k) robust[k] = detail.ufactor[k];
  };
  std::mt19937 rng(31);
  for (int table = 0; table < 5; ++table) {
    SCOPED_TRACE("table " + std::to_string(table));
    // Log-normal: the normal table of the logarithms, exponentiated.
    std::vector<Site> t = normal_table(rng, 200, 3.0, 0.8, 0.25, 0.1);
    for (Site& s : t)
      for (float& x : s) x = static_cast<float>(std::exp(static_cast<double>(x)));
    double robust[3];
    float classical[3];
    factors(t, robust, classical);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("factor " + std::to_string(k));
      EXPECT_NEAR(robust[k] / static_cast<double>(classical[k]), 1.0, 0.05);
    }
    // Four analyses ten times too high (the analytical and the measurement
    // factor), or three samples five times (the sampling and the
    // measurement factor: the classical sampling factor comes from a
    // difference of mean squares that outlying analyses move either way).
    struct Dirty {
      std::vector<int> analyses, samples;
      int factors[2];
    };
    const Dirty plants[] = {{{3, 50, 77, 120}, {}, {1, 2}}, {{}, {9, 88, 140}, {0, 2}}};
    for (const Dirty& plant : plants) {
      std::vector<Site> dirty = t;
      for (int i : plant.analyses) dirty[static_cast<std::size_t>(i)][1] *= 10.0f;
      for (int i : plant.samples) dirty[static_cast<std::size_t>(i)][2] *= 5.0f, dirty[static_cast<std::size_t>(i)][3] *= 5.0f;
      double robust_dirty[3];
      float classical_dirty[3];
      factors(dirty, robust_dirty, classical_dirty);
      for (int k : plant.factors) {
        SCOPED_TRACE("factor " + std::to_string(k));
        const double clean = std::log(static_cast<double>(classical[k]));
        EXPECT_LT(std::fabs(std::log(robust_dirty[k]) - clean),
                  std::fabs(std::log(static_cast<double>(classical_dirty[k])) - clean));
      }
    }
  }
}

}  // namespace
}  // namespace velmaro
