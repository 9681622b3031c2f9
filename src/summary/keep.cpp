/*
 * Shrinks the detail of one variable's result to what the summary needs, so that many variables
 * can be held at once. Site centres are turned into a centre line or dropped, and the outlier list
 * is cut to its first whole_outliers entries. The rest are either packed into later_outliers or
 * only counted in outliers_left_out, and put_variable in the JSON writer later joins these parts
 * into one array. The centres are handled first because the centre line is worked out from the
 * full outlier list.
 */
#include <algorithm>

#include "summary/summary.h"

namespace velmaro {

// With `files` true the excess outliers and the centre line stay in memory; with it false they are
// given up and only a count remains. Calling it again on the same result changes nothing, as the
// centres are then empty and the list is no longer than whole_outliers.
void keep_for_summary(VariableResult& v, bool files) {
  RobustDetail& x = v.detail;
  if (!x.computed) return;
  // Centres are released only where x.sites is empty; a result that has entries there keeps them
  // untouched.
  if (x.sites.empty() && !x.site_centres.empty()) {
    // Must run before the list is cut below, or the outliers past whole_outliers would be missing
    // from what centre_line gets.
    if (files) x.centre_line = centre_line(x.site_centres, x.outliers);
    // Swapping with an empty temporary gives the memory back at once, where clear() would keep the
    // capacity.
    std::vector<float>().swap(x.site_centres);
  }
  // Past this point the size is greater than whole_outliers, so the unsigned subtractions below
  // cannot wrap round.
  if (x.outliers.size() <= whole_outliers) return;
  if (files) {
    x.later_outliers.reserve(x.later_outliers.size() + x.outliers.size() - whole_outliers);
    // Starts at the first entry that will be cut and keeps the order, so the short outliers
    // continue the whole ones without a gap when the two lists are written one after the other.
    for (std::size_t k = whole_outliers; k < x.outliers.size(); ++k) {
      const Outlier& o = x.outliers[k];
      ShortOutlier s;
      s.values[0] = o.values[0];
      s.values[1] = o.values[1];
      // The JSON writer narrows the size of a whole outlier to float as well, so both kinds print
      // with the same precision.
      s.size = static_cast<float>(o.size);
      // Sixteen bits hold site numbers up to 65535.
      s.site = static_cast<std::uint16_t>(o.site);
      s.level = static_cast<std::uint8_t>(o.level);
      // Two numbers share one byte: the sample in the low four bits, the value count in the high
      // four. Sample 2 with 2 values gives 2 + 16 * 2 = 34. Each must stay below 16 for the two to
      // come apart again.
      s.sample_count = static_cast<std::uint8_t>(o.sample + 16 * o.value_count);
      x.later_outliers.push_back(s);
    }
  } else {
    // A count above zero tells put_variable to fetch the missing lines from its `elsewhere`
    // source, when it has one, and to put a comma after the last line it holds itself.
    x.outliers_left_out += x.outliers.size() - whole_outliers;
  }
  // Cut only now, since the loop above reads the entries being removed.
  x.outliers.resize(whole_outliers);
  // The resize alone leaves the capacity of the full list in place; this asks for it to be
  // released.
  x.outliers.shrink_to_fit();
}

}  // namespace velmaro
