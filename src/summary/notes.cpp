#include <string>
#include <string_view>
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

// 2^-63, printed: a value below it has a square below the smallest normal
// float (classical/anova.h).
constexpr const char* too_small_limit = "1e-19";

void add_too_small(const VariableResult& v, std::vector<std::string>& out) {
  switch (v.too_small) {
    case TooSmall::values:
      out.push_back(std::string("values below about ") + too_small_limit +
                    " lose precision in single precision: give them in a smaller unit");
      break;
    case TooSmall::differences:
      out.push_back(std::string("differences between a sample's two analyses below about ") +
                    too_small_limit + " lose precision in single precision: give the values in a smaller unit");
      break;
    case TooSmall::no:
      break;
  }
}

// Whether a stem is the combined file's, "results", in any letter case.
bool combined_file_stem(std::string_view stem) {
  constexpr std::string_view combined = "results";
  if (stem.size() != combined.size()) return false;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    const char c = stem[i] >= 'A' && stem[i] <= 'Z' ? static_cast<char>(stem[i] - 'A' + 'a') : stem[i];
    if (c != combined[i]) return false;
  }
  return true;
}

void add_files(const VariableResult& v, std::vector<std::string>& out) {
  if (!v.files.kept_apart) return;
  const std::string stem = utf8_clean(v.files.stem);
  const std::string given = utf8_clean(v.files.given);
  const std::string head = "files " + stem + "X.TXT and " + stem + "P.DAT, as ";
  if (combined_file_stem(given))
    out.push_back(head + "the stem " + given + " would name the combined file resultsX.txt (letter case aside)");
  else
    out.push_back(head + "an earlier variable's files have the stem " + given + " (letter case aside)");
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
  // 4. Values too small for single precision to hold their squares.
  add_too_small(v, out);
  // 5. Robust levels that did not end by their normal test.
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
  // 6. With intervals: few effective degrees of freedom, and the interval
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
  // 7. The variable's own files, when they were kept apart from another
  //    file's.
  add_files(v, out);
  return out;
}

std::vector<std::string> console_notes(const VariableResult& v) {
  std::vector<std::string> out;
  add_too_small(v, out);
  add_files(v, out);
  return out;
}

}  // namespace velmaro
