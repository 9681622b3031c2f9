// How each level of the robust analysis ended, as the result record keeps
// it for the summaries.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "classical/anova.h"
#include "robust/rivada.h"

namespace velmaro {
namespace {

struct Analysis {
  Design d;
  Anova r;
  RobustWork w;
  RobustResult result;
};

Analysis& analyse(const std::vector<std::array<float, 4>>& sites) {
  static Analysis a;
  a.d.nlabs = 0;
  for (const auto& s : sites) {
    const int i = ++a.d.nlabs;
    a.d.data[i][1][1] = s[0];
    a.d.data[i][1][2] = s[1];
    a.d.data[i][2][1] = s[2];
    a.d.data[i][2][2] = s[3];
  }
  anova(a.d, a.r);
  rivada(a.d, a.r, a.w);
  robust_figures(a.r, a.w, 2.0f, a.result);
  return a;
}

TEST(RobustLevels, RecordHowEachLevelEnded) {
  struct Case {
    const char* what;
    std::vector<std::array<float, 4>> sites;
    RobustLevel level[3];  // analytical, sampling, geochemical
  };
  // Tables found by a search over generated tables of four to eight sites
  // (two decimals) for the first whose level ends by the tolerance, and by a
  // cycle.
  const std::vector<Case> cases = {
      {"the geochemical scale changes by less than the tolerance",
       {{6.47f, 5.51f, 8.01f, 7.57f}, {9.44f, 10.23f, 10.67f, 10.08f}, {11.94f, 11.86f, 11.62f, 12.23f},
        {12.57f, 13.05f, 12.97f, 13.14f}, {9.21f, 9.47f, 11.62f, 11.45f}, {3.15f, 2.59f, 4.08f, 4.71f},
        {7.35f, 8.07f, 7.65f, 8.07f}},
       {{12, LevelEnd::exact, 0}, {23, LevelEnd::exact, 0}, {23, LevelEnd::tolerance, 0}}},
      {"the sampling level returns to the state two passes before",
       {{12.25f, 12.11f, 14.6f, 14.54f}, {3.6f, 2.85f, 0.88f, 0.48f}, {11.56f, 11.34f, 12.61f, 12.13f},
        {10.29f, 10.04f, 10.26f, 10.62f}},
       {{17, LevelEnd::exact, 0}, {3, LevelEnd::cycle, 2}, {33, LevelEnd::exact, 0}}},
      {"one site: the geochemical start scale is not a number",
       {{1, 2, 3, 4}},
       {{2, LevelEnd::exact, 0}, {2, LevelEnd::exact, 0}, {0, LevelEnd::not_a_number, 0}}},
      {"no site: every start scale is not a number",
       {},
       {{0, LevelEnd::not_a_number, 0}, {0, LevelEnd::not_a_number, 0}, {0, LevelEnd::not_a_number, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysis& a = analyse(c.sites);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(a.result.level[k].passes, c.level[k].passes);
      EXPECT_EQ(a.result.level[k].end, c.level[k].end);
      EXPECT_EQ(a.result.level[k].cycle_length, c.level[k].cycle_length);
    }
  }
}

}  // namespace
}  // namespace velmaro
