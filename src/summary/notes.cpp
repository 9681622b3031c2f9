#include <string>
#include <vector>

#include "report/shortest.h"
#include "summary/summary.h"
#include "summary/text.h"

namespace velmaro {

namespace {

// Fewest duplicated sites for figures one can rely on (the common guidance
// for duplicate-sampling experiments).
constexpr int enough_sites = 8;
// Fewest effective degrees of freedom for a usable measurement interval.
constexpr double enough_dof = 4.0;

constexpr const char* level_names[3] = {"analytical", "sampling", "geochemical"};

std::string count_of(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string variable_name(const TableSummary& s, std::size_t i) {
  if (i < s.names.size()) return s.names[i];
  const char* field = s.results[i].field;
  std::size_t n = field_length;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
  return std::string(field, n);
}

std::vector<std::string> notes(const VariableResult& v) {
  const KeepFlags keep;
  std::vector<std::string> out;
  // 1. Few sites.
  if (v.sites < enough_sites)
    out.push_back("only " + count_of(v.sites, "site", "sites") + ", fewer than the " +
                  std::to_string(enough_sites) + " recommended: the figures are rough");
  // 2. Differences of mean squares below zero that the classical analysis
  //    set to zero.
  if (v.classical.sampling_set_to_zero)
    out.push_back("classical sampling variance below zero, set to 0");
  if (v.classical.geochemical_set_to_zero)
    out.push_back("classical geochemical variance below zero, set to 0");
  // 3. Values without a logarithm.
  if (v.classical.nonpositive_values > 0)
    out.push_back(count_of(v.classical.nonpositive_values, "value", "values") +
                  " zero or negative: no uncertainty factors");
  // 4. Robust levels that did not end by their normal test.
  for (int i = 0; i < 3; ++i) {
    const RobustLevel& level = v.robust.level[i];
    const std::string head = std::string("robust ") + level_names[i] + " level ";
    switch (level.end) {
      case LevelEnd::cycle:
        out.push_back(head + "ended in a cycle of " + count_of(level.cycle_length, "state", "states") +
                      " after " + count_of(level.passes, "pass", "passes"));
        break;
      case LevelEnd::bound:
        out.push_back(head + "stopped at the bound of " + count_of(level.passes, "pass", "passes"));
        break;
      case LevelEnd::not_a_number:
        out.push_back(head + "ended on a scale that is not a number");
        break;
      case LevelEnd::exact:
      case LevelEnd::tolerance:
        break;
    }
  }
  // 5. With intervals: few effective degrees of freedom, and the interval
  //    that shows a sampling variance set to zero compatible with zero.
  if (v.intervals.computed) {
    if (v.intervals.dof_measurement < enough_dof)
      out.push_back("effective degrees of freedom of the measurement variance " +
                    rounded(v.intervals.dof_measurement, 3) + ", below 4: its intervals are wide");
    if (v.classical.sampling_set_to_zero)
      out.push_back("classical sampling SD " + shortest(v.cl) + " % interval " +
                    rounded(v.intervals.sd_sampling.lo, 3) + " to " +
                    rounded(v.intervals.sd_sampling.hi, 3) + ": compatible with zero");
  }
  return out;
}

}  // namespace velmaro
