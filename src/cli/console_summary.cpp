#include "cli/console_summary.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "platform/bits.h"
#include "platform/fpenv.h"
#include "summary/summary.h"
#include "text/fields.h"
#include "text/shortest.h"
#include "text/utf8.h"

namespace velmaro {

namespace {

// What an interval column shows.
enum class Intervals { none, bootstrap, classical };

// The columns after the name, laid out like a row: each stands `gap`
// blanks after the one before it, its title right-aligned over numbers of
// `width` characters with `decimals` decimals; a group title is centred
// over the columns of its group.
struct Column {
  int group;
  std::string_view title;
  int gap, width, decimals;
};
constexpr Column columns[] = {
    // group  title     gap  width  decimals
    {0,       "U'",      2,   7,     2},  // robust eu_rel
    {0,       "samp.",   1,   7,     2},  // robust urel, sampling
    {0,       "anal.",   1,   7,     2},  // robust urel, analytical
    {1,       "geo.",    2,   5,     1},  // robust shares: geochemical,
    {1,       "samp.",   1,   5,     1},  //   sampling,
    {1,       "anal.",   1,   5,     1},  //   analytical
    {2,       "U'",      2,   9,     2},  // classical urel, measurement
    {3,       "low",     2,   7,     2},  // interval of U'
    {3,       "high",    1,   7,     2},
};
constexpr int value_columns = 7;  // the columns before the interval
constexpr int all_columns = sizeof columns / sizeof columns[0];
constexpr std::string_view group_titles[] = {"robust U' %", "robust shares %", "classical", "interval"};

constexpr std::string_view not_a_number = "-";

void pad(std::string& line, int n) {
  if (n > 0) line.append(static_cast<std::size_t>(n), ' ');
}

void right_aligned(std::string& line, int width, std::string_view text) {
  pad(line, width - static_cast<int>(text.size()));
  line += text;
}

// A figure's text: its significant digits, "-" for NaN, "Inf" or "-Inf".
std::string figure_text(double x, int digits) {
  const std::uint64_t b = bits_of(x);
  if (is_nan_bits(b)) return std::string(not_a_number);
  if (is_infinite_bits(b)) return has_sign(b) ? "-Inf" : "Inf";
  return significant(x, digits);
}

std::string counted(int n, std::string_view one, std::string_view many) {
  return integer_text(n) + " " + std::string(n == 1 ? one : many);
}

// The two title lines over the columns, the name column `name_width` wide
// and each column widths[i].
void title_lines(std::vector<std::string>& lines, int name_width, int shown_columns, const int* widths) {
  // 1. Group titles, centred over the columns of each group after its
  //    first gap (a one-column group's title right-aligned).
  std::string groups;
  pad(groups, name_width);
  for (int i = 0; i < shown_columns;) {
    const int g = columns[i].group;
    int span = widths[i];
    int n = 1;
    for (; i + n < shown_columns && columns[i + n].group == g; ++n)
      span += columns[i + n].gap + widths[i + n];
    const std::string_view title = group_titles[g];
    const int room = span - static_cast<int>(title.size());
    pad(groups, columns[i].gap + (n == 1 ? room : room / 2));
    groups += title;
    if (n > 1) pad(groups, room - room / 2);
    i += n;
  }
  while (!groups.empty() && groups.back() == ' ') groups.pop_back();
  lines.push_back(groups);
  // 2. Column titles.
  std::string titles = "variable";
  pad(titles, name_width - static_cast<int>(titles.size()));
  for (int i = 0; i < shown_columns; ++i) {
    pad(titles, columns[i].gap);
    right_aligned(titles, widths[i], columns[i].title);
  }
  lines.push_back(titles);
}

// The notes that change what a user should do, after the rows.
void notes_lines(std::vector<std::string>& lines, const ConsoleTable& t, const std::vector<std::string>& names) {
  constexpr int enough_sites = 8;
  constexpr const char* level_names[3] = {"analytical", "sampling", "geochemical"};
  std::vector<std::string> notes;
  if (t.sites < enough_sites)
    notes.push_back("note: only " + counted(t.sites, "site", "sites") + ", fewer than the " +
                    integer_text(enough_sites) + " recommended: the figures are rough");
  // A site name that an earlier site has too: the table's rows may have
  // been sorted or moved (in a spreadsheet) apart from their sites.
  std::unordered_map<std::string_view, int> first_site;
  for (int i = 0; i < t.site_count; ++i) {
    const auto seen = first_site.emplace(t.site_names[i], i + 1);
    if (seen.second) continue;
    notes.push_back("note: site " + integer_text(i + 1) + " has the name \"" + t.site_names[i] + "\" of site " +
                    integer_text(seen.first->second) +
                    " again: rows possibly out of order; each site's four rows must follow one another");
    break;
  }
  int with_notes = 0;
  for (int v = 0; v < t.variables; ++v) {
    const VariableResult& r = t.results[v];
    std::vector<std::string> said;
    for (int k = 0; k < 3; ++k) {
      const RobustLevel& level = r.robust.level[k];
      if (level.end == LevelEnd::cycle)
        said.push_back(std::string("robust ") + level_names[k] + " level ended in a cycle after " +
                       counted(level.passes, "pass", "passes"));
      if (level.end == LevelEnd::bound)
        said.push_back(std::string("robust ") + level_names[k] + " level stopped at the bound of " +
                       counted(level.passes, "pass", "passes"));
    }
    if (r.detail.computed && !r.detail.outliers.empty()) {
      const Outlier& o = r.detail.outliers.front();
      std::string where = std::string(level_names[o.level]) + ", site " +
                          (o.site >= 1 && o.site <= t.site_count ? t.site_names[o.site - 1] : integer_text(o.site));
      if (o.level == 0) where += " sample " + integer_text(o.sample);
      said.push_back(counted(static_cast<int>(outliers_found(r.detail)), "outlier", "outliers") + ", the largest " +
                     significant(o.size, std::min(t.digits, 3)) + " scales (" + where + ")");
    }
    const float share = r.robust.share[measurement];
    if (fitness(r, t.fit_share) == Fitness::no)
      said.push_back("not fit for purpose: measurement " + significant(share, t.digits) + " % of the variance, above " +
                     shortest(t.fit_share) + " %");
    if (said.empty()) continue;
    if (++with_notes > notes_shown) continue;
    std::string line = "note: " + names[static_cast<std::size_t>(v)] + ": ";
    for (std::size_t k = 0; k < said.size(); ++k) line += (k > 0 ? "; " : "") + said[k];
    notes.push_back(line);
  }
  if (with_notes > notes_shown)
    notes.push_back("note: " + counted(with_notes - notes_shown, "more variable", "more variables") +
                    " with notes: see summary.csv and report.html");
  lines.insert(lines.end(), notes.begin(), notes.end());
}

std::vector<std::string> summary_lines(const ConsoleTable& t) {
  std::vector<std::string> lines;
  // 1. The table, its size, and the folder of its results.
  lines.push_back(std::string(t.table) + ": " + counted(t.sites, "site", "sites") + ", " +
                  counted(t.variables, "variable", "variables") + "; results in " +
                  std::string(t.folder));
  if (t.variables <= 0) return lines;
  // 2. Units, and what the interval is.
  lines.push_back("U' = expanded relative uncertainty for one sample, % of mean; k = " +
                  shortest(t.cf) + ", P = " + shortest(t.cl) + " %");
  //    The rows show the bootstrap's interval when any variable has one,
  //    else the classical one when any has that.
  const BootstrapIntervals* bootstrap = nullptr;
  bool classical = false;
  for (int v = 0; v < t.variables; ++v) {
    if (bootstrap == nullptr && t.results[v].bootstrap.replicates > 0) bootstrap = &t.results[v].bootstrap;
    classical = classical || t.results[v].intervals.computed;
  }
  const Intervals intervals = bootstrap != nullptr ? Intervals::bootstrap
                              : classical          ? Intervals::classical
                                                   : Intervals::none;
  if (bootstrap != nullptr) {
    lines.push_back("interval of U' at P: bootstrap of the robust U', " +
                    counted(bootstrap->replicates, "resampling", "resamplings") + ", seed " +
                    integer_text(bootstrap->seed));
  } else if (classical) {
    lines.push_back("interval of U' at P: confidence interval of the classical U'");
  }
  // 3. The widths: the name column as wide as the longest shown name.
  const int shown_columns = intervals == Intervals::none ? value_columns : all_columns;
  std::vector<std::string> names;
  int name_width = static_cast<int>(std::string_view("variable").size());
  for (int v = 0; v < t.variables; ++v) {
    names.push_back(shown_name(t.names[v], name_width_max));
    const int w = shown_width(names.back());
    if (w > name_width) name_width = w;
  }
  // 4. Every figure's text, then each column as wide as its widest text.
  std::vector<std::string> cells(static_cast<std::size_t>(t.variables) * all_columns);
  int widths[all_columns];
  for (int i = 0; i < all_columns; ++i) widths[i] = columns[i].width;
  for (int v = 0; v < t.variables; ++v) {
    const VariableResult& r = t.results[v];
    const float values[value_columns] = {r.robust.eu_rel,   r.robust.urel[0],  r.robust.urel[1],
                                         r.robust.share[0], r.robust.share[1], r.robust.share[2],
                                         r.classical.urel[2]};
    std::string* row = &cells[static_cast<std::size_t>(v) * all_columns];
    for (int i = 0; i < value_columns; ++i) row[i] = figure_text(static_cast<double>(values[i]), t.digits);
    Interval u;  // not computed: not a number
    if (intervals == Intervals::bootstrap && r.bootstrap.replicates > 0) u = r.bootstrap.urel_measurement;
    if (intervals == Intervals::classical && r.intervals.computed) u = r.intervals.urel_measurement;
    // The interval's ends to single precision, as the summary files give them.
    row[value_columns] = figure_text(static_cast<double>(static_cast<float>(u.lo)), t.digits);
    row[value_columns + 1] = figure_text(static_cast<double>(static_cast<float>(u.hi)), t.digits);
    for (int i = 0; i < shown_columns; ++i)
      widths[i] = std::max(widths[i], static_cast<int>(row[i].size()));
  }
  // 5. Titles and rows.
  title_lines(lines, name_width, shown_columns, widths);
  for (int v = 0; v < t.variables; ++v) {
    std::string row = names[static_cast<std::size_t>(v)];
    pad(row, name_width - shown_width(row));
    for (int i = 0; i < shown_columns; ++i) {
      pad(row, columns[i].gap);
      right_aligned(row, widths[i], cells[static_cast<std::size_t>(v) * all_columns + static_cast<std::size_t>(i)]);
    }
    lines.push_back(row);
  }
  // 6. A long table names its columns once more at its end.
  if (t.variables > titles_again_after) title_lines(lines, name_width, shown_columns, widths);
  notes_lines(lines, t, names);
  // 7. The notes on a variable's values and files, a line each.
  for (int v = 0; v < t.variables; ++v)
    for (const std::string& note : console_notes(t.results[v]))
      lines.push_back("note: " + names[static_cast<std::size_t>(v)] + ": " + note);
  return lines;
}

}  // namespace

int shown_width(std::string_view name) {
  if (!is_utf8(name)) return static_cast<int>(name.size());
  int n = 0;
  for (const char c : name) n += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}

std::string shown_name(std::string_view name, int width) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (shown_width(shown) <= width) return shown;
  // Keep width - 3 characters: cut before the character that would be one
  // too many (for UTF-8, at a lead byte).
  const bool utf8 = is_utf8(shown);
  const int keep = width - 3;
  int n = 0;
  std::size_t cut = 0;
  for (; cut < shown.size(); ++cut) {
    const bool starts = !utf8 || !is_continuation(static_cast<unsigned char>(shown[cut]));
    if (starts && n++ == keep) break;
  }
  return shown.substr(0, cut) + "...";
}

std::vector<std::string> console_summary(const ConsoleTable& t) {
  // A subnormal k or P, or interval limit, would raise the denormal flag in
  // std::to_chars; the summary is written after the analyses, whose flags
  // stand.
  const FlagKeeper keep;
  return summary_lines(t);
}

}  // namespace velmaro
