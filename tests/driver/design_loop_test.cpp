// The values of a variable as its design's analysis takes them, and the
// record's figures from the general estimators beside the single-precision
// analysis's on the same balanced values.
#include "driver/design_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "classical/anova.h"
#include "classical/general.h"
#include "classical/general_record.h"

namespace velmaro {
namespace {

Design arrays;
Anova anova_result;

TEST(DesignLoop, ArraysTakeTheSitesUsedAndTheirSamplesInOrder) {
  // Three samples of two analyses; site B holds one sample only (left out).
  TableRead t;
  read_table(
      "Site,Sample,Rep,Zn\nA,1,1,1\nA,1,2,2\nA,2,1,3\nA,2,2,4\nA,3,1,5\nA,3,2,6\n"
      "B,1,1,7\nB,1,2,8\n"
      "C,3,2,16\nC,3,1,15\nC,2,2,14\nC,2,1,13\nC,1,2,12\nC,1,1,11\n",
      {}, t);
  ASSERT_EQ(t.fault, TableFault::none);
  ASSERT_EQ(t.designs[0].kind, DesignKind::extended);
  EXPECT_EQ(t.designs[0].left_out, (std::vector<std::uint32_t>{1}));
  design_arrays(t, 0, arrays);
  EXPECT_EQ(arrays.nlabs(), 2);
  EXPECT_EQ(arrays.nbatch(), 3);
  EXPECT_EQ(arrays.nreps(), 2);
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(arrays.x(1, j, k), static_cast<float>((j - 1) * 2 + k));
      EXPECT_EQ(arrays.x(2, j, k), static_cast<float>(10 + (j - 1) * 2 + k));
      EXPECT_EQ(arrays.ln(2, j, k), std::log(static_cast<float>(10 + (j - 1) * 2 + k)));
    }
}

TEST(DesignLoop, GeneralTableKeepsEachSitesValues) {
  TableRead t;
  read_table("Cu,Site\n1,A\n2,A\n3,A\n,A\n5,B\n,B\n7,B\n8,B\n-1,C\n,C\n,C\n4,C\n", {}, t);
  ASSERT_EQ(t.fault, TableFault::none);
  GeneralTable values;
  GeneralTable logs;
  EXPECT_FALSE(general_table(t, 0, values, logs));  // a value below zero: no logarithms
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].r[0], 2);
  EXPECT_EQ(values[0].r[1], 1);
  EXPECT_EQ(values[1].r[0], 1);
  EXPECT_EQ(values[1].y[1][1], 8.0);
  EXPECT_EQ(values[2].site, 3);
  EXPECT_EQ(values[2].y[1][0], 4.0);
  EXPECT_TRUE(logs.empty());
}

// On a balanced table the general classical figures, through the record,
// are the single-precision analysis's (so within a few units of
// its last place; the shares and U' within 1e-5 relative).
TEST(DesignLoop, GeneralRecordOfABalancedTableIsTheSinglePrecisionOnes) {
  std::mt19937 rnd(5);
  std::normal_distribution<double> z(0.0, 1.0);
  for (int table = 0; table < 20; ++table) {
    SCOPED_TRACE(table);
    const int n = 5 + table;
    GeneralTable g;
    GeneralTable gl;
    arrays.set_shape(n, 2, 2);
    for (int i = 1; i <= n; ++i) {
      GeneralSite s;
      s.site = i;
      const double site = 100.0 + 20.0 * z(rnd);
      for (int j = 0; j < 2; ++j) {
        const double sample = site + 6.0 * z(rnd);
        for (int k = 0; k < 2; ++k) {
          const float x = static_cast<float>(sample + 3.0 * z(rnd));
          arrays.x(i, j + 1, k + 1) = x;
          arrays.ln(i, j + 1, k + 1) = std::log(x);
          s.y[j][k] = static_cast<double>(x);
        }
      }
      g.push_back(s);
      GeneralSite l = s;
      for (auto& y : l.y)
        for (double& v : y) v = std::log(v);
      gl.push_back(l);
    }
    ClassicalResult want;
    anova(arrays, anova_result);
    classical_figures(anova_result, arrays, 2.0f, want);
    const GeneralFigures f = classical_general(g, __builtin_nan(""));
    const GeneralFigures fl = classical_general(gl, __builtin_nan(""));
    ClassicalResult got;
    classical_record(f, &fl, 2.0f, got);
    const auto near = [](float a, float b, double rel) {
      return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <=
             rel * std::fabs(static_cast<double>(b)) + 1e-6;
    };
    EXPECT_TRUE(near(got.ybar, want.ybar, 1e-6));
    EXPECT_TRUE(near(got.msl, want.msl, 1e-5));
    EXPECT_TRUE(near(got.msb, want.msb, 1e-5));
    EXPECT_TRUE(near(got.mse, want.mse, 1e-5));
    for (int m = 0; m < 4; ++m) {
      EXPECT_TRUE(near(got.sd[m], want.sd[m], 1e-4)) << m << ": " << got.sd[m] << " " << want.sd[m];
      EXPECT_TRUE(near(got.share[m], want.share[m], 1e-4)) << m;
    }
    for (int m = 0; m < 3; ++m) {
      EXPECT_TRUE(near(got.urel[m], want.urel[m], 1e-4)) << m;
      EXPECT_TRUE(near(got.ufactor[m], want.ufactor[m], 1e-5)) << m;
    }
    EXPECT_TRUE(near(got.sd_total, want.sd_total, 1e-5));
    EXPECT_EQ(got.sampling_set_to_zero, want.sampling_set_to_zero);
    EXPECT_EQ(got.geochemical_set_to_zero, want.geochemical_set_to_zero);
  }
}

}  // namespace
}  // namespace velmaro
