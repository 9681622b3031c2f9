#include "robust/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "classical/anova.h"
#include "platform/bits.h"
#include "platform/fpenv.h"
#include "robust/rivada.h"

namespace velmaro {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::nanf("");

// One variable's table: nbatch samples a site, nreps analyses a sample, the
// values site by site, sample by sample.
struct VariableTable {
  int nbatch;
  int nreps;
  std::vector<float> values;
};

// Sites of two samples of two analyses, as rivada_test.cpp writes them.
VariableTable sites(const std::vector<std::vector<float>>& rows) {
  VariableTable t{2, 2, {}};
  for (const auto& row : rows) t.values.insert(t.values.end(), row.begin(), row.end());
  return t;
}

// A variable analysed twice: by rivada (scalar) and in a lane (lanes), both
// from the same results of anova.
struct Variable {
  Design d;
  Anova scalar;
  Anova lanes;
  RobustWork scalar_work;
  RobustWork lanes_work;
};

// Runs each table of the group by rivada and the whole group by
// rivada_lanes, and compares every result and the floating-point flags the
// two runs raised.
void check_group(const std::vector<VariableTable>& group) {
  static LaneWork lw;
  // Four variables kept from group to group: the records are large.
  static const std::unique_ptr<Variable[]> v(new Variable[lane_count]());
  const int count = static_cast<int>(group.size());
  const Design* d[lane_count];
  Anova* r[lane_count];
  RobustWork* w[lane_count];
  for (int k = 0; k < count; ++k) {
    const VariableTable& t = group[static_cast<std::size_t>(k)];
    Variable& x = v[k];
    x.d.set_shape(static_cast<int>(t.values.size()) / (t.nbatch * t.nreps), t.nbatch, t.nreps);
    std::size_t l = 0;
    for (int i = 1; i <= x.d.nlabs(); ++i)
      for (int j = 1; j <= t.nbatch; ++j)
        for (int m = 1; m <= t.nreps; ++m) x.d.x(i, j, m) = t.values[l++];
    anova(x.d, x.scalar);
    std::memcpy(&x.lanes, &x.scalar, sizeof x.lanes);
    d[k] = &x.d;
    r[k] = &x.lanes;
    w[k] = &x.lanes_work;
  }

  fp_clear();
  for (int k = 0; k < count; ++k) rivada(v[k].d, v[k].scalar, v[k].scalar_work);
  const unsigned scalar_flags = fp_flags();
  fp_clear();
  rivada_lanes(d, r, w, count, lw);
  const unsigned lanes_flags = fp_flags();
  fp_clear();
  EXPECT_EQ(lanes_flags, scalar_flags);

  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE("lane " + std::to_string(k));
    const Variable& x = v[k];
    const Anova& a = x.scalar;
    const Anova& b = x.lanes;
    struct Field {
      const char* name;
      float scalar, lanes;
    };
    const Field fields[] = {{"am", a.am, b.am},   {"mse", a.mse, b.mse}, {"msb", a.msb, b.msb},
                            {"msl", a.msl, b.msl}, {"se", a.se, b.se},    {"sb", a.sb, b.sb},
                            {"sl", a.sl, b.sl},    {"sm", a.sm, b.sm},    {"smo", a.smo, b.smo}};
    for (const Field& f : fields) EXPECT_EQ(bits_of(f.lanes), bits_of(f.scalar)) << f.name;
    for (int i = 1; i <= x.d.nlabs(); ++i) {
      EXPECT_EQ(bits_of(b.labs[i]), bits_of(a.labs[i])) << "labs " << i;
      for (int j = 1; j <= x.d.nbatch(); ++j)
        EXPECT_EQ(bits_of(b.batch(i, j)), bits_of(a.batch(i, j))) << "batch " << i << " " << j;
    }
    // Nothing else of the record may change: the rest is anova's as before.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    for (int level = 0; level < 3; ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      EXPECT_EQ(x.lanes_work.level[level].passes, x.scalar_work.level[level].passes);
      EXPECT_EQ(x.lanes_work.level[level].end, x.scalar_work.level[level].end);
      EXPECT_EQ(x.lanes_work.level[level].cycle_length, x.scalar_work.level[level].cycle_length);
      EXPECT_EQ(bits_of(x.lanes_work.scale[level]), bits_of(x.scalar_work.scale[level]));
    }
  }
}

// The tables of rivada_test.cpp (and two more of four sites) that end their
// levels by every kind of stop, each with the passes rivada takes
// (analytical, sampling, geochemical).
const VariableTable worked_example = sites({{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}});
// Passes 47, 6 (a cycle of two states), 4.
const VariableTable sampling_cycle =
    sites({{13.9f, 12.1f, 32.3f, 36.3f}, {195, 21, 14.8f, 18.4f}, {8.04f, 10.3f, 10, 133}, {13.3f, 14.1f, 13, 14.9f}});
// Passes 22, 3, 15 (a cycle of two states).
const VariableTable geochemical_cycle = sites({{0.3569f, 0.5738f, 0.8661f, 1.037f},
                                       {0.6851f, 0.6045f, 1.432f, 1.058f},
                                       {0.08454f, 0.1553f, 0.07622f, 0.1045f},
                                       {0.5751f, 0.6085f, 0.771f, 0.769f}});
// Passes 17, 3 (back to the state two passes before), 33.
const VariableTable sampling_back = sites({{12.25f, 12.11f, 14.6f, 14.54f}, {3.6f, 2.85f, 0.88f, 0.48f},
                                   {11.56f, 11.34f, 12.61f, 12.13f}, {10.29f, 10.04f, 10.26f, 10.62f}});
// Passes 5, 6, 24 (by the tolerance); found by a search over generated
// tables of four sites (two decimals) as in rivada_test.cpp.
const VariableTable tolerance = sites({{2.71f, 2.39f, 2.63f, 2.64f}, {10.07f, 9.04f, 9.97f, 8.35f},
                               {12.04f, 12.76f, 12.57f, 11.12f}, {11.19f, 12.66f, 10.83f, 10.99f}});
// An infinite value: every level's scale is NaN after its first pass (the
// same search).
const VariableTable infinite = sites({{6.53f, inf, 5.87f, 5.55f}, {1.27f, 2.05f, 2.91f, 1.36f},
                              {1.05f, 2.11f, 2.74f, 1.48f}, {2.83f, 2.59f, 2.9f, 1.97f}});
// A NaN value: every start scale is NaN, no level makes a pass.
const VariableTable not_a_number = sites({{1, 2, 3, 4}, {11, nan, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}});

// The passes those tables take, so that the groups below are known to mix
// ends (rivada_test.cpp pins them down; here they only guard the groups).
TEST(RivadaLanes, GroupsMixEveryKindOfEnd) {
  struct Case {
    const char* what;
    const VariableTable* table;
    LevelEnd end[3];
  };
  const Case cases[] = {
      {"worked example", &worked_example, {LevelEnd::exact, LevelEnd::exact, LevelEnd::exact}},
      {"sampling cycle", &sampling_cycle, {LevelEnd::exact, LevelEnd::cycle, LevelEnd::exact}},
      {"tolerance", &tolerance, {LevelEnd::exact, LevelEnd::exact, LevelEnd::tolerance}},
      {"infinite value", &infinite,
       {LevelEnd::not_a_number, LevelEnd::not_a_number, LevelEnd::not_a_number}},
  };
  static Design d;
  static Anova r;
  static RobustWork w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.set_shape(4, 2, 2);
    for (int i = 1; i <= 4; ++i)
      for (int m = 0; m < 4; ++m) d.x(i, m / 2 + 1, m % 2 + 1) = c.table->values[static_cast<std::size_t>(4 * (i - 1) + m)];
    anova(d, r);
    rivada(d, r, w);
    for (int level = 0; level < 3; ++level) EXPECT_EQ(w.level[level].end, c.end[level]);
  }
}

// Lanes that end at different passes and by different stops, in groups of
// one to four: each lane's results are rivada's, bit for bit, and so are the
// flags.
TEST(RivadaLanes, EachLaneIsRivada) {
  struct Case {
    const char* what;
    std::vector<VariableTable> group;
  };
  const std::vector<Case> cases = {
      {"exact, cycle, tolerance, NaN after a pass",
       {worked_example, sampling_cycle, tolerance, infinite}},
      {"the same, another order", {infinite, tolerance, sampling_cycle, worked_example}},
      {"cycles of two levels, NaN start, exact", {geochemical_cycle, sampling_back, not_a_number, worked_example}},
      {"one lane", {sampling_cycle}},
      {"two lanes", {tolerance, geochemical_cycle}},
      {"three lanes", {sampling_back, infinite, sampling_cycle}},
      {"one site: the geochemical start scale is NaN", {sites({{10, 12, 14, 15}}), sites({{1, 2, 3, 4}})}},
      {"no site", {sites({}), sites({}), sites({})}},
      {"all values alike: every scale zero",
       {sites({{5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}}), sites({{0, 0, 0, 0}, {-0.0f, 0, -0.0f, 0}, {0, 0, 0, 0}}),
        sites({{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}})}},
      // v * v overflows to infinity; the sums of the centres too.
      {"huge values",
       {sites({{3e38f, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}), sites({{3e38f, -3e38f, 3e38f, -3e38f}, {1, 2, 3, 4}, {5, 6, 7, 8}}),
        sites({{1e30f, 2e30f, 1, 2}, {3, 4, 5, 6}, {-inf, 1, 2, 3}}), sites({{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}})}},
      // Subnormal residuals and squares that underflow.
      {"tiny values",
       {sites({{1e-40f, 2e-40f, 3e-40f, 0}, {1e-39f, 3e-39f, 2e-39f, 5e-39f}, {7e-39f, 1e-38f, 9e-39f, 8e-39f}}),
        sites({{1e-20f, 3e-20f, 2e-20f, 5e-20f}, {1, 2, 3, 4}, {5, 6, 7, 9}}),
        sites({{nan, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}})}},
      // The first lane ends every level after one pass: its scales are
      // zero (the squares of its residuals underflow to zero in anova), so
      // its bounds are zero and no square underflows in rivada. Its lane
      // must not go on with its values while the worked example makes its
      // second pass: the square of 1e-30 would raise underflow.
      {"a lane that stops at once beside one that goes on",
       {sites({{0, 0, 0, 0}, {0, 2e-30f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}), worked_example}},
      {"three samples of three analyses",
       {VariableTable{3, 3, {1, 2, 3, 4, 5, 7, 6, 8, 9, 11, 12, 13, 14, 15, 17, 16, 18, 30}},
        VariableTable{3, 3, {9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5}}}},
      {"one analysis a sample", {VariableTable{2, 1, {1, 2, 3, 5, 4, 7, 9, 8}}, VariableTable{2, 1, {1, 1, 2, 2, 3, 3, 4, 5}}}},
      {"one sample a site", {VariableTable{1, 2, {1, 2, 3, 5, 4, 7, 9, 8}}, VariableTable{1, 2, {1, 1, 2, 2, 3, 3, 4, 5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check_group(c.group);
  }
}

// Generated tables: groups of one to four variables of 4 to 60 sites, the
// site levels lognormal, the analyses 10 % apart, now and then an outlier
// ten times the value, and values rounded to two decimals so that scales
// repeat and cycles occur.
TEST(RivadaLanes, GeneratedTablesGiveRivadasBits) {
  std::mt19937 rng(20240611);
  std::lognormal_distribution<float> level(1.0f, 1.0f);
  std::normal_distribution<float> scatter(0.0f, 0.1f);
  std::uniform_int_distribution<int> group_size(1, lane_count), site_count(4, 60), percent(0, 99);
  int tables = 0;
  for (int g = 0; tables < 200; ++g) {
    SCOPED_TRACE("group " + std::to_string(g));
    const int count = group_size(rng);
    const int nlabs = site_count(rng);
    std::vector<VariableTable> group;
    for (int k = 0; k < count; ++k, ++tables) {
      VariableTable t{2, 2, {}};
      const bool rounded = percent(rng) < 50;
      for (int i = 0; i < nlabs; ++i) {
        const float site = level(rng);
        for (int m = 0; m < 4; ++m) {
          float x = site * std::exp(scatter(rng));
          if (percent(rng) < 3) x *= 10.0f;
          if (rounded) x = std::round(x * 100.0f) / 100.0f;
          t.values.push_back(x);
        }
      }
      group.push_back(t);
    }
    check_group(group);
  }
}

}  // namespace
}  // namespace velmaro
