#include "record/analysis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "platform/bits.h"

namespace velmaro {
namespace {

// A mean that names its place, different for every site and sample (and for
// the logarithms), exact in a float.
float tag(int i, int j, bool logs) { return static_cast<float>((logs ? 1 << 22 : 0) + i * 100 + j); }

// Every sample count the program can hold, 1..mbatch, at every site of the
// capacity: each mean written through batch and batchln is read back from
// its own place, by batch, batchln and the site rows, at
// (i - 1) * nbatch + (j - 1); the largest count ends at the end of the
// storage, so the capacity is that of the largest design.
TEST(AnovaMeans, EverySampleCountHoldsEachMeanAtItsOwnPlace) {
  const auto a = std::make_unique<Anova>();
  for (int nbatch = 1; nbatch <= mbatch; ++nbatch) {
    SCOPED_TRACE(testing::Message() << nbatch << " samples");
    a->set_samples(nbatch);
    ASSERT_EQ(a->nbatch(), nbatch);
    for (int i = 1; i <= mlabs; ++i)
      for (int j = 1; j <= nbatch; ++j) {
        a->batch(i, j) = tag(i, j, false);
        a->batchln(i, j) = tag(i, j, true);
      }
    const Anova& c = *a;
    const float* first = c.batch_of(1);
    const float* first_ln = c.batchln_of(1);
    int wrong = 0;
    for (int i = 1; i <= mlabs; ++i)
      for (int j = 1; j <= nbatch; ++j) {
        const std::size_t at = static_cast<std::size_t>(i - 1) * nbatch + (j - 1);
        const bool right = bits_of(c.batch(i, j)) == bits_of(tag(i, j, false)) &&
                           bits_of(c.batchln(i, j)) == bits_of(tag(i, j, true)) &&
                           bits_of(first[at]) == bits_of(tag(i, j, false)) && bits_of(first_ln[at]) == bits_of(tag(i, j, true)) &&
                           bits_of(c.batch_of(i)[j - 1]) == bits_of(tag(i, j, false)) &&
                           bits_of(c.batchln_of(i)[j - 1]) == bits_of(tag(i, j, true));
        if (!right && wrong++ == 0) ADD_FAILURE() << "site " << i << " sample " << j;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(first, a->batch_storage());
    EXPECT_EQ(first_ln, a->batchln_storage());
    EXPECT_LE(c.batch_of(mlabs) + nbatch, first + Anova::capacity);
  }
  EXPECT_EQ(a->batch_of(mlabs) + mbatch, a->batch_storage() + Anova::capacity);
  EXPECT_EQ(a->batchln_of(mlabs) + mbatch, a->batchln_storage() + Anova::capacity);
  EXPECT_EQ(Anova::storage_bytes, sizeof(float) * mlabs * mbatch);
}

}  // namespace
}  // namespace velmaro
