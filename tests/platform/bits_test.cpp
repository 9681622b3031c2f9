/*
 * Pins the bit-level floating-point helpers to known patterns: a table drives the 32-bit
 * predicates and conversions, then library constants check the 64-bit overloads and the named
 * masks. Results are compared as integers or booleans, because a NaN never equals itself and -0
 * equals +0.
 */
#include "platform/bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace velmaro {
namespace {

// Each row a float's bits and what the helpers say of them; the values
// come from the binary32 layout (sign, 8 exponent bits, 23 fraction bits).
TEST(FloatBits, SayWhatTheBitsAre) {
  struct Case {
    std::uint32_t bits;
    const char* what;
    bool sign;
    bool nan;
    bool infinite;
  };
  const Case cases[] = {
      {0x3f800000u, "1",                     false, false, false},
      {0x80000000u, "-0: a sign, no value",  true,  false, false},
      {0x00000001u, "smallest subnormal",    false, false, false},
      {0x7f7fffffu, "largest finite",        false, false, false},
      {0x7f800000u, "+infinity",             false, false, true},
      {0xff800000u, "-infinity",             true,  false, true},
      {0x7f800001u, "smallest NaN",          false, true,  false},
      {0x7fc00000u, "quiet NaN",             false, true,  false},
      {0xffffffffu, "NaN of negative sign",  true,  true,  false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(has_sign(c.bits), c.sign);
    EXPECT_EQ(is_nan_bits(c.bits), c.nan);
    // The same verdict must come from the value as from its bits.
    EXPECT_EQ(is_nan(from_bits(c.bits)), c.nan);
    EXPECT_EQ(is_infinite_bits(c.bits), c.infinite);
    // Only the sign bit goes: 0xff800000 becomes 0x7f800000, and a NaN keeps its payload.
    EXPECT_EQ(magnitude_of(c.bits), c.bits & 0x7fffffffu);
    // The round trip must be exact even for 0x7f800001; quieting that NaN on the way would return
    // 0x7fc00001.
    EXPECT_EQ(bits_of(from_bits(c.bits)), c.bits);
  }
}

// The double's masks against the standard library's own values.
TEST(FloatBits, DoubleMasksMatchTheLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(bits_of(inf), infinity_bits64);
  EXPECT_TRUE(is_infinite_bits(bits_of(-inf)));
  EXPECT_TRUE(has_sign(bits_of(-0.0)));
  EXPECT_TRUE(is_nan(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(is_nan(std::numeric_limits<double>::max()));
  EXPECT_EQ(bits_of(std::numeric_limits<double>::denorm_min()), std::uint64_t{1});
  // 1.0 is a power of two, so its stored fraction is zero.
  EXPECT_EQ(bits_of(1.0) & fraction_mask64, 0u);
  EXPECT_EQ(bits_of(std::numeric_limits<float>::infinity()), infinity_bits);
  EXPECT_EQ(bits_of(std::numeric_limits<float>::quiet_NaN()), quiet_nan_bits);
}

}  // namespace
}  // namespace velmaro
