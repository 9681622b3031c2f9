#include <string>
#include <string_view>
#include <vector>

#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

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

void add_design(const VariableResult& v, std::vector<std::string>& out) {
  const DesignFacts& d = v.design;
  if (d.whole) return;
  if (!d.left_out.empty()) {
    std::string names;
    for (std::size_t k = 0; k < d.left_out.size() && k < 20; ++k) names += (k ? ", " : "") + utf8_clean(d.left_out[k]);
    if (d.left_out.size() > 20) names += " and " + integer_text(static_cast<long>(d.left_out.size() - 20)) + " more";
    out.push_back(count_of(static_cast<int>(d.left_out.size()), "site", "sites") +
                  " left out, fewer than two samples holding a value: " + names);
  }
  if (d.kind == DesignKind::duplicates) {
    if (d.parts_told_apart)
      out.push_back("duplicate samples only: the analytical SD " + shortest(d.analytical_sd) +
                    " is the laboratory's (--analytical-sd), the sampling SD the rest of the measurement SD");
    else
      out.push_back("duplicate samples only: the sampling and analytical parts are not told apart (not a number); "
                    "--analytical-sd gives the laboratory's repeatability SD");
  }
  if (d.kind == DesignKind::unbalanced && d.mixed)
    out.push_back("sites of three and of four values: the classical intervals are approximate");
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
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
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
  // 7. The design, where it is not the whole table's 2 x 2.
  add_design(v, out);
  // 8. The variable's own files, when they were kept apart from another
  //    file's.
  add_files(v, out);
  return out;
}

std::string design_name(const DesignFacts& d) {
  switch (d.kind) {
    case DesignKind::balanced: return "balanced 2x2";
    case DesignKind::extended: return "extended " + integer_text(d.samples) + "x" + integer_text(d.analyses);
    case DesignKind::unbalanced: return "unbalanced";
    case DesignKind::duplicates: return "duplicates";
  }
  return {};
}

std::string design_words(const DesignFacts& d) {
  switch (d.kind) {
    case DesignKind::balanced: return "2 samples \u00d7 2 analyses a site";
    case DesignKind::extended:
      return integer_text(d.samples) + " samples \u00d7 " + integer_text(d.analyses) + " analyses a site";
    case DesignKind::unbalanced:
      return std::string("unbalanced: 2 samples a site, one or both analysed twice") +
             (d.mixed ? " (sites of 3 and of 4 values)" : " (3 values a site)");
    case DesignKind::duplicates: return "duplicate samples only: 2 samples a site, each analysed once";
  }
  return {};
}

std::vector<std::string> console_notes(const VariableResult& v) {
  std::vector<std::string> out;
  add_too_small(v, out);
  add_files(v, out);
  return out;
}

}  // namespace velmaro
