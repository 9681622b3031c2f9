#include "platform/fpenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/bits.h"
#include "platform/fmath.h"

namespace velmaro {
namespace {

// Whether this processor raises the denormal flag at all: one addition with
// a subnormal operand, through volatile operands so that it runs here.
// qemu's user-mode emulator never raises it; a processor always does.
bool raises_denormal_flag() {
  volatile float tiny = from_bits(0x00000001u);  // the smallest subnormal
  volatile float one = 1.0f;
  fp_clear();
  volatile float sum = tiny + one;
  static_cast<void>(sum);
  const bool raised = (fp_flags() & fp_denormal) != 0;
  fp_clear();
  return raised;
}

// The note names exactly the flags that the logarithm of the table's values
// raise: zero and negative values, and the widening of a subnormal value.
TEST(LogF, SpecialValuesRaiseTheirFlags) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float x;
    unsigned flags;  // besides inexact
    float expected;  // NaN: any NaN
  };
  const Case cases[] = {
      {"zero", 0.0f, fp_divbyzero, -inf},
      {"negative zero", -0.0f, fp_divbyzero, -inf},
      {"negative value", -2.0f, fp_invalid, std::nanf("")},
      {"negative subnormal", from_bits(0x800116c2u), fp_invalid | fp_denormal, std::nanf("")},
      {"minus infinity", -inf, fp_invalid, std::nanf("")},
      {"NaN", std::nanf(""), 0, std::nanf("")},
      {"plus infinity", inf, 0, inf},
      {"one", 1.0f, 0, 0.0f},
      // 1e-40 is subnormal: widening it to double raises denormal. The
      // logarithm is the row of the table in CorrectlyRounded.
      {"subnormal", from_bits(0x000116c2u), fp_denormal, from_bits(0xc2b834f2u)},
  };
  const bool denormal_flag = raises_denormal_flag();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fp_clear();
    const float y = log_f(c.x);
    const unsigned raised = fp_flags() & ~fp_inexact;
    EXPECT_EQ(raised, denormal_flag ? c.flags : c.flags & ~fp_denormal);
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(y));
    else EXPECT_EQ(bits_of(y), bits_of(c.expected));
  }
  if (!denormal_flag) GTEST_SKIP() << "no denormal flag on this processor (qemu user mode)";
}

// The correctly rounded single-precision logarithm, bit for bit. The
// references come from tests/platform/log_reference.py: ln(x) with mpmath at
// 200 bits rounded once to 24 bits, checked against the decimal module's ln
// at 60 digits. The arguments take in the ends of the float range, both
// neighbours of 1, and the float below e, whose logarithm is just below 1.
TEST(LogF, CorrectlyRounded) {
  struct Case {
    std::uint32_t x;
    std::uint32_t ln;
  };
  const Case cases[] = {
      {0x3f800000u, 0x00000000u},  // ln(1) = 0
      {0x40000000u, 0x3f317218u},  // ln(2) = 0.693147182
      {0x3f000000u, 0xbf317218u},  // ln(0.5) = -0.693147182
      {0x41200000u, 0x40135d8eu},  // ln(10) = 2.30258512
      {0x402df854u, 0x3f7fffffu},  // ln(2.71828175) = 0.99999994
      {0x3f800001u, 0x33ffffffu},  // ln(1.00000012) = 1.19209282e-07
      {0x3f7fffffu, 0xb3800000u},  // ln(0.99999994) = -5.96046448e-08
      {0x449a522bu, 0x40e3ca8fu},  // ln(1234.56775) = 7.11847639
      {0x7f7fffffu, 0x42b17218u},  // ln(3.40282347e+38) = 88.7228394
      {0x00800000u, 0xc2aeac50u},  // ln(1.17549435e-38) = -87.3365479
      {0x000116c2u, 0xc2b834f2u},  // ln(9.9999461e-41) = -92.1034088
      {0x00000001u, 0xc2ce8ed0u},  // ln(1.40129846e-45) = -103.278931
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(bits_of(log_f(from_bits(c.x))), c.ln);
  }
}

TEST(PowF, FollowsIeeeSpecialCases) {
  EXPECT_EQ(pow_f(2.7182817f, 0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(pow_f(2.7182817f, std::nanf(""))));
  EXPECT_EQ(bits_of(pow_f(2.0f, 10.0f)), bits_of(1024.0f));
}

TEST(FpEnv, RestorePutsBackTheFlags) {
  fp_clear();
  raise_overflow();
  const unsigned saved = fp_flags();
  raise_invalid();
  fp_restore(saved);
  EXPECT_EQ(fp_flags() & ~fp_inexact, fp_overflow);
  fp_clear();
  EXPECT_EQ(fp_flags(), 0u);
}

// The keeper puts back the flags of its start however its scope ends, and
// raises the flags in `raise` after that; flags_of keeps a step's flags
// apart from the caller's, and fp_add gives them back beside them.
TEST(FlagKeeper, PutsBackTheFlagsOnReturnAndOnThrow) {
  fp_clear();
  raise_divbyzero();
  {
    const FlagKeeper keep;
    raise_invalid();
  }
  EXPECT_EQ(fp_flags(), fp_divbyzero);
  try {
    const FlagKeeper keep;
    raise_invalid();
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(fp_flags(), fp_divbyzero);
  {
    FlagKeeper keep;
    raise_invalid();
    keep.raise = fp_overflow;
  }
  EXPECT_EQ(fp_flags() & ~fp_inexact, fp_divbyzero | fp_overflow);
  fp_clear();
}

TEST(FlagKeeper, FlagsOfKeepsAStepsFlagsApart) {
  fp_clear();
  raise_divbyzero();
  const unsigned raised = flags_of([] { raise_invalid(); });
  EXPECT_EQ(raised, fp_invalid);  // the caller's divide-by-zero is not the step's
  EXPECT_EQ(fp_flags(), fp_divbyzero);
  fp_add(raised);
  EXPECT_EQ(fp_flags(), fp_divbyzero | fp_invalid);
  fp_clear();
}

}  // namespace
}  // namespace velmaro
