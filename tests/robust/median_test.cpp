#include "robust/median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/bits.h"
#include "sweep_size.h"

namespace velmaro {
namespace {

// Every expected value below is a hand calculation of the straight
// insertion: slot by slot, a new value goes in front of the first slot that
// it does not exceed.

// The work lists of both functions: scratch, which no call leaves anything
// in for the next.
MedianWork work;

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();
const float big = std::numeric_limits<float>::max();
// Quiet NaNs with payloads of their own, so that the one that comes back can
// be told apart from any other.
const float nan_a = from_bits(0x7fc00123u);
const float nan_b = from_bits(0xffc00456u);

std::string hex(float x) {
  const std::uint32_t u = bits_of(x);
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    text += "0123456789abcdef"[(u >> shift) & 0xfu];
  }
  return text;
}

// Bit for bit: tells -0 from +0, and one NaN from another. The plain nan as
// the expected value stands for any NaN: the sign of a NaN that an operation
// makes is the processor's choice.
void expect_bits(float expected, float actual) {
  if (bits_of(expected) == bits_of(nan)) {
    EXPECT_TRUE(std::isnan(actual)) << "expected NaN, got " << hex(actual);
    return;
  }
  EXPECT_EQ(bits_of(expected), bits_of(actual))
      << "expected " << hex(expected) << ", got " << hex(actual);
}

bool same_list(const std::vector<float>& a, const std::vector<float>& b) {
  // (memcmp takes no null pointer, not even for 0 bytes.)
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Median of the row's values by both functions, with a check that the
// caller's list is left as it was.
void expect_median(const std::vector<float>& values, float expected) {
  std::vector<float> list = values;
  const int n = static_cast<int>(list.size());
  SCOPED_TRACE("n = " + std::to_string(n));
  expect_bits(expected, median_by_insertion(list.data(), n, work));
  expect_bits(expected, median(list.data(), n, work));
  EXPECT_TRUE(same_list(values, list)) << "the list was changed";
}

// Pairs -1, +1 around a list move its middle slots by the same number of
// places and leave them as they were: a short row so taken past
// insertion_limit goes through the selection. (Not for rows with a NaN,
// whose runs the pairs would change.)
std::vector<float> padded(const std::vector<float>& values) {
  std::vector<float> list;
  for (int k = 0; k <= insertion_limit / 2; ++k) {
    list.push_back(-1.0f);
  }
  list.insert(list.end(), values.begin(), values.end());
  for (int k = 0; k <= insertion_limit / 2; ++k) {
    list.push_back(1.0f);
  }
  return list;
}

struct Case {
  const char* what;
  std::vector<float> values;
  float expected;
};

TEST(Median, MiddleSlotOrHalfTheTwoMiddleSlots) {
  const Case cases[] = {
      {"header: odd count",           {3, 1, 2},                2.0f},
      {"header: even count",          {4, 1, 3, 2},             2.5f},
      {"header: repeated values",     {5, 5, 1, 5},             5.0f},
      {"one value unchanged",         {-7.25f},                 -7.25f},
      {"two values: half their sum",  {3, 4},                   3.5f},
      {"descending input",            {9, 7, 5, 3, 1},          5.0f},
      {"infinities sort to the ends", {inf, -inf, 2},           2.0f},
      {"both middle slots infinite",  {inf, inf, 1, inf},       inf},
      {"opposite infinities: NaN",    {inf, -inf},              nan},
      // The sum is formed in single precision: big + big overflows before
      // the halving (0.5 * big + 0.5 * big would give big).
      {"sum overflows, then halved",  {big, big},               inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_median(c.values, c.expected);
  }
}

TEST(Median, LongListsGiveTheSameMiddle) {
  // 1 to 17 and 1 to 18, shuffled by hand: the first lengths past the
  // insertion, odd and even.
  const Case cases[] = {
      {"17 values", {9, 2, 17, 4, 11, 6, 13, 8, 1, 10, 3, 12, 5, 14, 7, 16, 15},     9.0f},
      {"18 values", {9, 2, 17, 4, 11, 6, 13, 8, 1, 10, 3, 12, 5, 14, 7, 16, 15, 18}, 9.5f},
      {"17 equal",  std::vector<float>(17, 0.1f),                                   0.1f},
      // Slots 9 and 10 are both big: their sum overflows before the halving.
      {"18 values, middle sum overflows",
       {-big, big, -big, big, -big, big, -big, big, -big, big, -big, big, -big, big, -big, big,
        big, big},                                                                  inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_median(c.values, c.expected);
  }
}

TEST(Median, NoValuesGiveNaN) {
  EXPECT_TRUE(std::isnan(median(nullptr, 0, work)));
  EXPECT_TRUE(std::isnan(median_by_insertion(nullptr, 0, work)));
  EXPECT_TRUE(std::isnan(median(nullptr, -1, work)));
  EXPECT_TRUE(std::isnan(median_by_insertion(nullptr, -1, work)));
}

TEST(Median, EqualValueGoesInFront) {
  // -0 and +0 compare equal, so the later one goes in front of the earlier
  // one; a sort that keeps equal values in input order gives the other zero.
  const Case cases[] = {
      {"{+0, -0, 1}: -0, +0, 1",           {+0.0f, -0.0f, 1},              +0.0f},
      {"{-0, +0, 1}: +0, -0, 1",           {-0.0f, +0.0f, 1},              -0.0f},
      {"{1, -0, +0}: +0, -0, 1",           {1, -0.0f, +0.0f},              -0.0f},
      {"{-0, -1, +0}: -1, +0, -0",         {-0.0f, -1, +0.0f},             +0.0f},
      {"{+0, -0, -0}: -0, -0, +0",         {+0.0f, -0.0f, -0.0f},          -0.0f},
      {"{-0, +0, +0}: +0, +0, -0",         {-0.0f, +0.0f, +0.0f},          +0.0f},
      // Even counts: -0 + -0 is -0, any sum with +0 is +0.
      {"{-0, -0}: -0",                     {-0.0f, -0.0f},                 -0.0f},
      {"{-0, +0}: +0",                     {-0.0f, +0.0f},                 +0.0f},
      {"{-0, -0, +0, 1}: +0, -0, -0, 1",   {-0.0f, -0.0f, +0.0f, 1},       -0.0f},
      {"{+0, -0, -0, 1}: -0, -0, +0, 1",   {+0.0f, -0.0f, -0.0f, 1},       +0.0f},
      {"{-0, +0, -0, 1}: -0, +0, -0, 1",   {-0.0f, +0.0f, -0.0f, 1},       +0.0f},
      {"{-1, -0, +0, -0, +0}: -1, +0, -0, +0, -0",
                                           {-1, -0.0f, +0.0f, -0.0f, +0.0f}, -0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_median(c.values, c.expected);
    SCOPED_TRACE("padded past the insertion");
    expect_median(padded(c.values), c.expected);
  }
}

TEST(Median, NaNGoesInFrontAndKeepsLaterValuesBeforeIt) {
  // A NaN passes no slot and goes to slot 1; later values pass no NaN, so
  // they stay in the run in front of the first NaN.
  const Case cases[] = {
      {"{nan_a}",                                       {nan_a},                  nan_a},
      {"{1, 2, NaN}: NaN, 1, 2",                        {1, 2, nan},              1.0f},
      {"{NaN, 3, 1}: 1, 3, NaN",                        {nan, 3, 1},              3.0f},
      {"{9, 8, 7, NaN, 1}: 1, NaN, 7, 8, 9",            {9, 8, 7, nan, 1},        7.0f},
      {"{1, NaN, 2, NaN, 3}: 3, NaN, 2, NaN, 1",        {1, nan, 2, nan, 3},      2.0f},
      {"{NaN, 4, 3, 2, 1, 5}: 1, 2, 3, 4, 5, NaN",      {nan, 4, 3, 2, 1, 5},     3.5f},
      // The NaN in the middle comes back with its own bits.
      {"{1, nan_a, 2}: 2, nan_a, 1",                    {1, nan_a, 2},            nan_a},
      {"{nan_a, nan_b, 1}: 1, nan_b, nan_a",            {nan_a, nan_b, 1},        nan_b},
      {"{nan_b, 3, nan_a, 2, 1}: 1, 2, nan_a, 3, nan_b", {nan_b, 3, nan_a, 2, 1}, nan_a},
      // Two values, the list of a sample pair: the NaN stands in front and
      // the sum is that NaN, whichever comes first.
      {"{1, nan_a}: nan_a, 1",                          {1, nan_a},               nan_a},
      {"{nan_b, 1}: 1, nan_b",                          {nan_b, 1},               nan_b},
      // Even count, one NaN in the middle pair: the sum is that NaN.
      {"{4, nan_a, 3, 1}: 1, 3, nan_a, 4",              {4, nan_a, 3, 1},         nan_a},
      // Runs long enough for the selection: 1 to 9, NaN, 10 to 18, NaN,
      // 19 to 27 sorts to 19..27, NaN, 10..18, NaN, 1..9: slot 15 is 14.
      {"29 values in three runs",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, nan, 10, 11, 12, 13, 14, 15, 16, 17, 18, nan,
        19, 20, 21, 22, 23, 24, 25, 26, 27},                                      14.0f},
      // 20 to 1, nan_a, 21 sorts to 21, nan_a, 1..20: slots 11 and 12 are
      // 9 and 10.
      {"22 values, a NaN near the end",
       {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
        nan_a, 21},                                                               9.5f},
      // 1 to 16, then nan_b: the NaN goes to slot 1, slot 9 is 8.
      {"17 values, NaN last",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, nan_b},            8.0f},
      // nan_a, then 16 values: they all go in front of it, slot 9 is 9.
      {"17 values, NaN first ends last",
       {nan_a, 9, 8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10},            9.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_median(c.values, c.expected);
  }
}

TEST(Median, ReadsNoMoreThanCapacity) {
  // Values past median_capacity are not read: the count is taken as
  // median_capacity. 1 to median_capacity has the median 4000.5; the three
  // large values behind them would move it.
  std::vector<float> list;
  for (int i = 1; i <= median_capacity; ++i) {
    list.push_back(static_cast<float>(i));
  }
  list.insert(list.end(), {1e9f, 1e9f, 1e9f});
  const int n = static_cast<int>(list.size());
  expect_bits(4000.5f, median(list.data(), n, work));
  expect_bits(4000.5f, median_by_insertion(list.data(), n, work));
}

// Random lists of the kinds that make ties and NaN runs likely.
struct Profile {
  const char* what;
  int lists;
  int min_n;
  int max_n;
  double nan_share;
  double zero_share;
  double inf_share;
  int spread;  // other values: integers in [-spread, spread]; wide random
               // floats when 0; when -1, two clusters of measurements far
               // apart (the two middle values differ in their high bits);
               // when -2, measurements over seven decades
};

float draw(std::mt19937& rng, const Profile& p) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> coin(0, 1);
  const double r = u(rng);
  if (r < p.nan_share) {
    const float nans[] = {nan, -nan, nan_a, nan_b};
    return nans[std::uniform_int_distribution<int>(0, 3)(rng)];
  }
  if (r < p.nan_share + p.zero_share) {
    return coin(rng) != 0 ? -0.0f : 0.0f;
  }
  if (r < p.nan_share + p.zero_share + p.inf_share) {
    return coin(rng) != 0 ? -inf : inf;
  }
  if (p.spread > 0) {
    return static_cast<float>(std::uniform_int_distribution<int>(-p.spread, p.spread)(rng));
  }
  if (p.spread == -1) {
    return static_cast<float>(coin(rng) != 0 ? 1.0 + u(rng) : 1000.0 + 1000.0 * u(rng));
  }
  if (p.spread == -2) {
    return static_cast<float>(std::pow(10.0, -3.0 + 7.0 * u(rng)));
  }
  // Any finite float, subnormals included: random bits, NaN and infinity
  // redrawn.
  for (;;) {
    const float x = from_bits(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(x)) {
      return x;
    }
  }
}

TEST(Median, SelectionMatchesInsertionOnRandomLists) {
  // The literal insertion is the reference. The seed is fixed, so a failing
  // list can be found again from its profile and number.
  const Profile profiles[] = {
      // what                         lists  min_n  max_n   NaN    zero   inf    spread
      {"short, ties",                   3000,     0,    40, 0.00,  0.20,  0.05,     3},
      {"short, NaNs",                   3000,     0,    40, 0.15,  0.20,  0.05,     3},
      {"signed zeros only",             1000,     0,   300, 0.00,  1.00,  0.00,     0},
      {"medium, ties",                   300,    17,  1000, 0.00,  0.10,  0.02,     5},
      {"medium, rare NaN",               300,    17,  1000, 0.005, 0.10,  0.02,     5},
      {"medium, many NaNs",              200,    17,  1000, 0.30,  0.10,  0.02,     2},
      {"medium, wide floats",            200,    17,  1000, 0.00,  0.01,  0.01,     0},
      {"long, ties",                      12,  7000,  8000, 0.00,  0.05,  0.01,    20},
      {"long, rare NaN",                  12,  7000,  8000, 0.001, 0.05,  0.01,    20},
      {"long, zeros around the middle",    6,  7000,  8000, 0.00,  0.50,  0.00,     1},
      {"medium, two clusters",           300,    17,  1000, 0.00,  0.00,  0.00,    -1},
      {"long, two clusters",              20,  7000,  8000, 0.00,  0.00,  0.00,    -1},
      {"long, measurements",              20,  7000,  8000, 0.001, 0.00,  0.00,    -2},
  };
  std::mt19937 rng(20240611u);
  std::vector<float> list;
  for (const Profile& p : profiles) {
    SCOPED_TRACE(p.what);
    for (int k = 0; k < swept(p.lists); ++k) {
      const int n = std::uniform_int_distribution<int>(p.min_n, p.max_n)(rng);
      list.resize(static_cast<std::size_t>(n));
      for (float& x : list) {
        x = draw(rng, p);
      }
      const std::vector<float> before = list;
      const float expected = median_by_insertion(list.data(), n, work);
      const float actual = median(list.data(), n, work);
      const bool same = std::isnan(expected) ? std::isnan(actual)
                                             : bits_of(expected) == bits_of(actual);
      ASSERT_TRUE(same) << "list " << k << ", n = " << n << ": expected " << hex(expected)
                        << ", got " << hex(actual);
      ASSERT_TRUE(same_list(before, list)) << "list " << k << " changed";
    }
  }
}

}  // namespace
}  // namespace velmaro
