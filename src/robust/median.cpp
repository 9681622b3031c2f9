#include "robust/median.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/bits.h"

namespace velmaro {

// Where the straight insertion puts each value. A new value is moved past a
// slot only while it is strictly greater, so:
//   - among values that compare equal, a later value stands in front of an
//     earlier one; equal values have equal bits except -0 and +0, so this
//     decides which zero stands where: {-0, +0, 1} sorts to +0, -0, 1;
//   - a NaN passes nothing and goes to slot 1, and a later value passes
//     nothing from that NaN on, so it goes into the run before the first
//     NaN. The final list is: the values after the last NaN, ascending; that
//     NaN; the values between the last two NaNs, ascending; the NaN before
//     them; ... ; the values before the first NaN, ascending.
//       {1, NaN, 2, NaN, 3} sorts to 3, NaN, 2, NaN, 1
// median gives each value a 64-bit key that orders the values exactly like
// that and selects the middle keys in linear time, so its result has the
// same bits as the insertion's for every input.
//
// Both functions read at most median_capacity values: the robust analysis
// never hands over a longer list, and the work lists hold no more. Values
// past the first median_capacity are not read, and n is taken as
// median_capacity. A count below 1 gives NaN. The work lists are the
// caller's (MedianWork): the bootstrap's workers run the robust analysis side
// by side, each with its own lists.

namespace {

// The selection's keys (MedianWork::keys), one a value. Bits from the top:
//   19 bits  run number: runs of values and the NaNs between them, in the
//            order the insertion leaves them;
//   32 bits  the value, ordered like the comparison (-0 taken as +0; 0 for
//            a NaN, which is a run of its own);
//   13 bits  index_mask minus the value's index: the later value first.

constexpr int index_bits = 13;
constexpr int value_bits = 32;
constexpr std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
static_assert(median_capacity <= index_mask + 1, "an index must fit its key bits");
static_assert(2 * median_capacity < (1 << (64 - value_bits - index_bits)),
              "a run number must fit its key bits");

// The value's 32 bits, mapped so that unsigned order is float order: a
// negative value has all bits flipped, a positive one only its sign bit.
// -0 and +0 compare equal, so both map as +0.
std::uint32_t ordered_bits(float x) {
  if (x == 0.0f) {
    x = 0.0f;
  }
  const std::uint32_t u = bits_of(x);
  return has_sign(u) ? ~u : u | sign_bit;
}

float value_of(const float* array, std::uint64_t key) {
  return array[index_mask - (key & index_mask)];
}

}  // namespace

float median(const float* array, int n, MedianWork& work) {
  // 1. no values: not a number; at most median_capacity values are read.
  if (n < 1) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  n = std::min(n, median_capacity);

  // 2. short lists: the insertion itself; for two values (a sample pair,
  //    once a site) what it does, written out: the second goes behind the
  //    first only when it is greater, and the two slots are added in the
  //    order they then stand.
  if (n == 2) {
    const float a = array[0];
    const float b = array[1];
    return b > a ? 0.5f * (a + b) : 0.5f * (b + a);
  }
  if (n <= insertion_limit) {
    return median_by_insertion(array, n, work);
  }

  // 3. one key a value, in input order. nans counts the NaNs before value i.
  //    With h = 2 * nans for a value and 2 * nans + 1 for a NaN, the
  //    insertion's list runs from the highest h down, so the run number is
  //    2 * n - h (between 1 and 2 * n).
  std::uint64_t* const keys = work.keys;
  int nans = 0;
  for (int i = 0; i < n; ++i) {
    const float x = array[i];
    int h = 2 * nans;
    std::uint32_t value = 0;
    if (std::isnan(x)) {
      h += 1;
      nans += 1;
    } else {
      value = ordered_bits(x);
    }
    const auto run = static_cast<std::uint64_t>(2 * n - h);
    keys[i] = run << (value_bits + index_bits) | std::uint64_t{value} << index_bits |
              (index_mask - static_cast<std::uint64_t>(i));
  }

  // 4. slot n2 + 1 of the insertion is key n2 (counted from 0) in ascending
  //    order; slot n2 is the largest key in front of it.
  const int n2 = n / 2;
  std::nth_element(keys, keys + n2, keys + n);
  const float upper = value_of(array, keys[n2]);

  // 5. n odd: the middle slot; n even: the two middle slots added in single
  //    precision, then halved, as the insertion does it.
  if (n % 2 != 0) {
    return upper;
  }
  const float lower = value_of(array, *std::max_element(keys, keys + n2));
  return 0.5f * (lower + upper);
}

float median_by_insertion(const float* array, int n, MedianWork& work) {
  // 1. no values: not a number; at most median_capacity values are read.
  if (n < 1) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  n = std::min(n, median_capacity);

  // 2. the first value into slot 1.
  float* const ws = work.ws;
  ws[1] = array[0];

  // 3. value i goes in front of the first slot that it does not exceed, or
  //    into slot i when it exceeds all i - 1 sorted values.
  for (int i = 2; i <= n; ++i) {
    const float x = array[i - 1];
    int j = 1;
    while (j < i && x > ws[j]) {
      ++j;
    }
    for (int k = i; k > j; --k) {
      ws[k] = ws[k - 1];
    }
    ws[j] = x;
  }

  // 4. n odd: the middle slot; n even: half the sum of the two middle slots.
  const int n2 = n / 2;
  if (2 * n2 == n) {
    return 0.5f * (ws[n2] + ws[n2 + 1]);
  }
  return ws[n2 + 1];
}

}  // namespace velmaro
