// The median of the first n values of a list.
#pragma once

#include <cstdint>

#include "record/capacities.h"

namespace velmaro {

// Longest list handed to median: four values a site for 2000 sites.
constexpr int median_capacity = level_values;

// Lists this short are sorted by the insertion itself: it is the faster way
// for them, and the robust analysis calls median once a site with 2 values.
// Longer lists take the selection.
constexpr int insertion_limit = 16;

// The work lists of median and median_by_insertion, owned by the caller:
// one a thread at least (the robust analyses run on worker threads side by
// side, each with its own RobustWork, which holds one).
struct MedianWork {
  // The insertion's list, slots 1 to median_capacity; slot 0 is a spare
  // that keeps the slot numbers 1-based.
  float ws[median_capacity + 1];
  // The selection's keys, one a value (see median.cpp).
  std::uint64_t keys[median_capacity];
};

// The median exactly as a straight insertion sort into ascending order and
// the middle slot (n odd) or half the sum of the two middle slots (n even)
// gives it: a new value goes in front of the first slot that is not smaller
// than it (so in front of equal values, and in front of a NaN, which no
// comparison passes). That order decides which of -0 and +0 stands in the
// middle and where NaN values end up. The list is read, never changed.
// The median of no values (n below 1) is NaN; n above median_capacity is
// taken as median_capacity. `work` holds the lists it sorts.
//   {3, 1, 2} -> 2; {4, 1, 3, 2} -> 2.5; {5, 5, 1, 5} -> 5
float median(const float* array, int n, MedianWork& work);

// The literal straight insertion, quadratic: the reference for the tests.
float median_by_insertion(const float* array, int n, MedianWork& work);

}  // namespace velmaro
