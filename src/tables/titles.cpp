// The titles of a table's columns: the roles' titles, a wide column's
// place, the names of the layouts, and the order of the long layout's
// labels.
#include <algorithm>
#include <initializer_list>

#include "text/number.h"
#include "tables/read_parts.h"

namespace velmaro {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Runs of blanks, tabs, underscores, hyphens and points become one blank and capitals are lowered,
// so spellings of one title compare equal: " Site_-No. " gives "site no".
std::string normal_title(std::string_view t) {
  std::string out;
  for (char c : trim_blanks(t)) {
    c = lower(c);
    if (c == '_' || c == '-' || c == '.' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

namespace {

// Only the title is normalised, so the entries of the list must already be in normal form;
// "site_id" there would match nothing.
bool title_in(std::string_view title, std::initializer_list<std::string_view> list) {
  const std::string n = normal_title(title);
  return std::find(list.begin(), list.end(), n) != list.end();
}

}  // namespace

// An exact match, blanks at the ends aside, wins over a normalised one even from a later column:
// in {"cu", "Cu"}, "Cu" gives 1, not 0.
int find_title(const std::vector<std::string>& titles, std::string_view title) {
  for (std::size_t c = 0; c < titles.size(); ++c)
    if (trim_blanks(titles[c]) == trim_blanks(title)) return static_cast<int>(c);
  const std::string n = normal_title(title);
  for (std::size_t c = 0; c < titles.size(); ++c)
    if (normal_title(titles[c]) == n) return static_cast<int>(c);
  return -1;
}

int find_by(const std::vector<std::string>& titles, bool (*is)(std::string_view)) {
  for (std::size_t c = 0; c < titles.size(); ++c)
    if (is(titles[c])) return static_cast<int>(c);
  return -1;
}

// Labels containing "dup" go last, and two numbers go by value: "2" comes before "10", which text
// order would reverse.
bool label_before(const std::string& a, const std::string& b) {
  const bool da = normal_title(a).find("dup") != std::string::npos;
  const bool db = normal_title(b).find("dup") != std::string::npos;
  if (da != db) return db;
  float x = 0;
  float y = 0;
  // Equal values fall through to the text comparison, so two spellings of one number still have an
  // order.
  if (to_number(a, x) == NumberStatus::ok && to_number(b, y) == NumberStatus::ok && x != y) return x < y;
  return a < b;
}

std::string_view layout_name(Layout l) {
  switch (l) {
    case Layout::wide: return "wide";
    case Layout::long_rows: return "long";
    case Layout::stacked:
    case Layout::found: break;
  }
  return "stacked";
}

bool is_site_title(std::string_view t) {
  return title_in(t, {"site", "target", "location", "site id", "point", "site name", "sampling site", "site no"});
}
bool is_sample_title(std::string_view t) { return title_in(t, {"sample", "duplicate", "dup", "sample no"}); }
bool is_analysis_title(std::string_view t) {
  return title_in(t, {"analysis", "replicate", "rep", "run", "analysis no", "replicate no"});
}

// Finds a mark such as S1A2 and joins the text around it: "Cu_S1A2 ppm" gives "Cu ppm", sample 1,
// analysis 2. On false, name is untouched but sample and analysis may have been written.
bool wide_place(std::string_view title, std::string& name, int& sample, int& analysis) {
  const std::string_view t = trim_blanks(title);
  bool found = false;
  std::size_t at = 0;
  for (std::size_t i = 0; i + 4 <= t.size(); ++i) {
    // A letter or digit touching the mark rules it out, as in "CuS1A2" or "S1A25".
    if (i > 0 && alnum(t[i - 1])) continue;
    if (i + 4 < t.size() && alnum(t[i + 4])) continue;
    if (lower(t[i]) != 's' || lower(t[i + 2]) != 'a') continue;
    if (t[i + 1] < '1' || t[i + 1] > '5' || t[i + 3] < '1' || t[i + 3] > '5') continue;
    // A second mark makes the place ambiguous, so the title is refused.
    if (found) return false;
    found = true;
    at = i;
    sample = t[i + 1] - '0';
    analysis = t[i + 3] - '0';
  }
  if (!found) return false;
  std::string_view before = t.substr(0, at);
  std::string_view after = t.substr(at + 4);
  const auto joint = [](char c) { return c == ' ' || c == '_' || c == '.' || c == '-' || c == '\t'; };
  while (!before.empty() && joint(before.back())) before.remove_suffix(1);
  while (!after.empty() && joint(after.front())) after.remove_prefix(1);
  name = std::string(before);
  if (!before.empty() && !after.empty()) name += ' ';
  name += after;
  return true;
}

// Numbers the two by two places row by row: S1A1 is 1, S1A2 is 2, S2A1 is 3 and S2A2 is 4.
// Anything else gives 0 and leaves name alone.
int wide_position(std::string_view title, std::string& name) {
  int j = 0;
  int k = 0;
  std::string n;
  if (!wide_place(title, n, j, k) || j > 2 || k > 2) return 0;
  name = n;
  return (j - 1) * 2 + k;
}

}  // namespace velmaro
