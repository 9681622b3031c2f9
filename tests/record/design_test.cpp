#include "record/design.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "platform/bits.h"

namespace velmaro {
namespace {

// A value that names its place, different for every site, sample and
// analysis (and for the logarithms), exact in a float.
float tag(int i, int j, int k, bool logs) { return static_cast<float>((logs ? 1 << 22 : 0) + i * 100 + j * 10 + k); }

// Every shape the program can hold, 1..mbatch samples by 1..mrep analyses,
// at every site of the capacity: each value written through x and ln is
// read back from its own place, by x, ln and the site row, at
// ((i - 1) * nbatch + (j - 1)) * nreps + (k - 1); the largest shape ends at
// the end of the storage, so the capacities are those of the shape.
TEST(Design, EveryShapeHoldsEachValueAtItsOwnPlace) {
  const auto d = std::make_unique<Design>();
  for (int nbatch = 1; nbatch <= mbatch; ++nbatch)
    for (int nreps = 1; nreps <= mrep; ++nreps) {
      SCOPED_TRACE(testing::Message() << nbatch << " x " << nreps);
      d->set_shape(mlabs, nbatch, nreps);
      ASSERT_EQ(d->nlabs(), mlabs);
      ASSERT_EQ(d->nbatch(), nbatch);
      ASSERT_EQ(d->nreps(), nreps);
      for (int i = 1; i <= mlabs; ++i)
        for (int j = 1; j <= nbatch; ++j)
          for (int k = 1; k <= nreps; ++k) {
            d->x(i, j, k) = tag(i, j, k, false);
            d->ln(i, j, k) = tag(i, j, k, true);
          }
      const Design& c = *d;
      const float* first = c.site(1);
      const float* first_ln = c.site_ln(1);
      bool all = true;
      for (int i = 1; i <= mlabs && all; ++i)
        for (int j = 1; j <= nbatch; ++j)
          for (int k = 1; k <= nreps; ++k) {
            const std::size_t at = (static_cast<std::size_t>(i - 1) * nbatch + (j - 1)) * nreps + (k - 1);
            const int in_site = (j - 1) * nreps + (k - 1);
            all = all && bits_of(c.x(i, j, k)) == bits_of(tag(i, j, k, false)) &&
                  bits_of(c.ln(i, j, k)) == bits_of(tag(i, j, k, true)) &&
                  bits_of(first[at]) == bits_of(tag(i, j, k, false)) && bits_of(first_ln[at]) == bits_of(tag(i, j, k, true)) &&
                  bits_of(c.site(i)[in_site]) == bits_of(tag(i, j, k, false)) &&
                  bits_of(c.site_ln(i)[in_site]) == bits_of(tag(i, j, k, true));
            if (!all) {
              ADD_FAILURE() << "site " << i << " sample " << j << " analysis " << k;
              break;
            }
          }
      EXPECT_LE(c.site(mlabs) + nbatch * nreps, first + Design::capacity);
    }
  EXPECT_EQ(d->site(mlabs) + mbatch * mrep, d->value_storage() + Design::capacity);
  EXPECT_EQ(d->site_ln(mlabs) + mbatch * mrep, d->log_storage() + Design::capacity);
}

// A change of the sites alone keeps the values of the sites both shapes
// share (the loops that add one site at a time rely on it); the storage held
// is that of the largest shape set, and never less, so giving back
// held_bytes gives back every page a value may have been written to.
TEST(Design, SiteCountChangeKeepsTheSitesAndHeldStorageOnlyGrows) {
  struct Step {
    int nlabs, nbatch, nreps;
    std::size_t held;  // floats: the largest nlabs * nbatch * nreps so far
  };
  const Step steps[] = {
      {0, 2, 2, 0},  {3, 2, 2, 12}, {5, 2, 2, 20}, {2, 3, 2, 20},
      {4, 3, 2, 24}, {1, 1, 1, 24}, {mlabs, mbatch, mrep, std::size_t{Design::capacity}},
      {1, 2, 2, std::size_t{Design::capacity}},
  };
  const auto d = std::make_unique<Design>();
  EXPECT_EQ(d->held_bytes(), 0u);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.nlabs << " sites, " << s.nbatch << " x " << s.nreps);
    d->set_shape(s.nlabs, s.nbatch, s.nreps);
    EXPECT_EQ(d->held_bytes(), s.held * sizeof(float));
  }

  d->set_shape(3, 2, 2);
  for (int i = 1; i <= 3; ++i)
    for (int m = 0; m < 4; ++m) d->site(i)[m] = tag(i, m / 2 + 1, m % 2 + 1, false);
  d->set_shape(6, 2, 2);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) EXPECT_EQ(bits_of(d->x(i, j, k)), bits_of(tag(i, j, k, false))) << i << j << k;
}

// The logarithms of one design taken as the values of another, shape and
// all, for shapes of each kind; the second design's own logarithms stay.
TEST(Design, TakesTheLogarithmsOfAnotherAsItsValues) {
  struct Shape {
    int nlabs, nbatch, nreps;
  };
  const Shape shapes[] = {{1, 1, 1}, {7, 2, 2}, {5, 3, 2}, {4, 2, 3}, {3, mbatch, mrep}, {mlabs, 2, 2}};
  const auto from = std::make_unique<Design>();
  const auto to = std::make_unique<Design>();
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.nlabs << " sites, " << s.nbatch << " x " << s.nreps);
    from->set_shape(s.nlabs, s.nbatch, s.nreps);
    to->set_shape(s.nlabs, s.nbatch, s.nreps);
    for (int i = 1; i <= s.nlabs; ++i)
      for (int j = 1; j <= s.nbatch; ++j)
        for (int k = 1; k <= s.nreps; ++k) {
          from->x(i, j, k) = tag(i, j, k, false);
          from->ln(i, j, k) = tag(i, j, k, true);
          to->ln(i, j, k) = -1.0f;
        }
    to->set_shape(1, 1, 1);
    to->set_to_logs_of(*from);
    ASSERT_EQ(to->nlabs(), s.nlabs);
    ASSERT_EQ(to->nbatch(), s.nbatch);
    ASSERT_EQ(to->nreps(), s.nreps);
    int wrong = 0;
    for (int i = 1; i <= s.nlabs; ++i)
      for (int j = 1; j <= s.nbatch; ++j)
        for (int k = 1; k <= s.nreps; ++k)
          wrong += bits_of(to->x(i, j, k)) != bits_of(tag(i, j, k, true)) || bits_of(to->ln(i, j, k)) != bits_of(-1.0f);
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace velmaro
