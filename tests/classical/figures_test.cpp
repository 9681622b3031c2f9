// The facts behind the classical figures that the result record keeps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "classical/anova.h"

namespace velmaro {
namespace {

TEST(ClassicalFigures, RecordVariancesSetToZeroAndValuesWithoutLogarithm) {
  struct Case {
    const char* what;
    std::vector<std::array<float, 4>> sites;
    bool sampling_set_to_zero;
    bool geochemical_set_to_zero;
    int nonpositive_values;
  };
  // In the second table each sample's analyses differ by 2 and its two sample means are equal, so
  // the mean squares are 0 between samples and 2 within, and (0 - 2) / 2 is -1. In the third every
  // site mean is 15, so the mean square between sites is 0 against 100 between samples.
  const std::vector<Case> cases = {
      {"samples differ more than analyses, sites more than samples",
       {{10, 10.1f, 12, 12.1f}, {20, 20.1f, 22, 22.1f}, {30, 30.1f, 32, 32.1f}}, false, false, 0},
      {"analyses differ more than samples: sampling variance below zero",
       {{10, 12, 10, 12}, {20, 22, 20, 22}, {30, 32, 30, 32}}, true, false, 0},
      {"sites alike, samples apart: geochemical variance below zero",
       {{10, 10, 20, 20}, {20, 20, 10, 10}, {10, 10, 20, 20}}, false, true, 0},
      {"zero, minus zero and values below zero have no logarithm",
       {{0, -0.0f, 5, 5.1f}, {-1, -1.1f, 20, 20.1f}, {30, 30.1f, 40, 40.1f}}, false, false, 4},
      {"minus infinity has none either, and makes every difference not a number",
       {{-INFINITY, 1, 2, 3}, {4, 5, 6, 7}}, true, true, 1},
      {"a NaN value: every difference is not a number",
       {{NAN, 1, 2, 3}, {4, 5, 6, 7}}, true, true, 0},
  };
  static Design d;
  static Anova r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The static design outlives a case, so its site count returns to zero first; the loop then
    // numbers the sites from 1.
    d.set_shape(0, 2, 2);
    for (const auto& s : c.sites) {
      const int i = d.nlabs() + 1;
      d.set_shape(i, 2, 2);
      d.x(i, 1, 1) = s[0];
      d.x(i, 1, 2) = s[1];
      d.x(i, 2, 1) = s[2];
      d.x(i, 2, 2) = s[3];
    }
    anova(d, r);
    ClassicalResult figures;
    classical_figures(r, d, 2.0f, figures);
    EXPECT_EQ(figures.sampling_set_to_zero, c.sampling_set_to_zero);
    EXPECT_EQ(figures.geochemical_set_to_zero, c.geochemical_set_to_zero);
    // NaN does not count as nonpositive: the last table expects 0 where minus infinity expects 1.
    EXPECT_EQ(figures.nonpositive_values, c.nonpositive_values);
  }
}

}  // namespace
}  // namespace velmaro
