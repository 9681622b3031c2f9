#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "summary/columns.h"
#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

namespace velmaro {

namespace {

// Keys in the order they are set.
using Json = nlohmann::ordered_json;

// A float as a JSON number. nlohmann keeps every number as a double and
// prints the double's shortest text, so a float stored as it is would show
// its double expansion (0.1f as 0.10000000149011612): it goes in as the
// double nearest to the float's shortest text (0.1f as 0.1), which prints
// as that text and reads back to the same float. Not a number is null,
// infinity the string "inf" or "-inf", as in the CSV file.
Json number(float x) {
  char text[shortest_float_width];
  const int n = shortest(text, x);
  const std::string_view t(text, static_cast<std::size_t>(n));
  if (t == "nan") return nullptr;
  if (t == "inf" || t == "-inf") return std::string(t);
  double d = 0.0;
  std::from_chars(text, text + n, d);
  return d;
}

// The same as JSON text, without a tree, appended: the shortest text,
// null, or "inf" / "-inf" in quotes.
void append_number(std::string& out, float x) {
  char text[shortest_float_width];
  const std::string_view t(text, static_cast<std::size_t>(shortest(text, x)));
  if (t == "nan") out += "null";
  else if (t == "inf" || t == "-inf") out.append("\"").append(t).append("\"");
  else out.append(t);
}

void append_integer(std::string& out, int n) {
  char text[16];
  out.append(text, std::to_chars(text, text + sizeof text, n).ptr);
}

// A double figure (an interval's limit) to single precision, as in the CSV
// file: the same text on every build.
Json number(double x) { return number(static_cast<float>(x)); }

const char* end_name(LevelEnd end) {
  switch (end) {
    case LevelEnd::exact: return "exact";
    case LevelEnd::tolerance: return "tolerance";
    case LevelEnd::not_a_number: return "not_a_number";
    case LevelEnd::cycle: return "cycle";
    case LevelEnd::bound: return "bound";
  }
  return "exact";
}

// Interval columns into an object: single values under their key, an
// interval's ends under {"lo", "hi"}.
void put_intervals(Json& to, const DoubleColumn* first, const DoubleColumn* last,
                   const VariableResult& v) {
  for (const DoubleColumn* c = first; c != last; ++c) {
    const std::string key(c->key);
    if (c->end.empty()) to[key] = number(c->get(v));
    else to[key][std::string(c->end)] = number(c->get(v));
  }
}

// Where the outliers' lines go in a variable's text, and the text the mark
// dumps as.
constexpr std::string_view outliers_mark = "\x01";
constexpr std::string_view dumped_mark = "\"\\u0001\"";

// One outlier as a compact object, at the start of its line.
void outlier_line(std::string& out, int level, int site, int sample, int value_count, const float* values,
                  float size, const std::vector<std::string>& texts) {
  out.append("{\"level\":\"").append(robust_level_names[level]).append("\",\"site\":");
  append_integer(out, site);
  if (site >= 1 && static_cast<std::size_t>(site) <= texts.size()) {
    out += ",\"site_id\":";
    out += texts[static_cast<std::size_t>(site - 1)];
  }
  if (level == 0) {
    out += ",\"sample\":";
    append_integer(out, sample);
  }
  out += ",\"values\":[";
  for (int k = 0; k < value_count; ++k) {
    if (k > 0) out += ',';
    append_number(out, values[k]);
  }
  out += "],\"size\":";
  append_number(out, size);
  out += '}';
}

// The lines of a variable's outliers kept short, as summary.json holds
// them (before the variable's indent): each at `pad`, the last ended by
// "\n", every other by ",\n".
void short_lines(std::string& out, const std::vector<ShortOutlier>& outliers, const std::vector<std::string>& texts,
                 const std::string& pad) {
  for (std::size_t n = 0; n < outliers.size(); ++n) {
    const ShortOutlier& o = outliers[n];
    out.append(pad);
    outlier_line(out, o.level, o.site, sample_of(o), value_count_of(o), o.values, o.size, texts);
    out += n + 1 < outliers.size() ? ",\n" : "\n";
  }
}

constexpr std::size_t outliers_indent = 2;

// Text into `out` with every line indented by four blanks (the depth of
// the "variables" array), piece by piece: a piece may end within a line.
class Indented {
 public:
  explicit Indented(const TextSink& out) : out_(out) {}
  void operator()(std::string_view t) {
    while (!t.empty()) {
      const std::size_t end = t.find('\n');
      const std::size_t n = end == std::string_view::npos ? t.size() : end + 1;
      if (at_line_start_) out_("    ");
      out_(t.substr(0, n));
      at_line_start_ = end != std::string_view::npos;
      t.remove_prefix(n);
    }
  }

 private:
  const TextSink& out_;
  bool at_line_start_ = true;
};

// A variable's text at the depth of the "variables" array, with its
// outliers' lines in place, into `out`: one variable's text at a time, and
// the outliers kept elsewhere from `elsewhere`.
void put_variable(const TextSink& out, const Json& j, const RobustDetail& detail, const std::vector<std::string>& texts,
                  const std::function<void(const TextSink&)>& elsewhere) {
  const std::string text = j.dump(2, ' ', false, Json::error_handler_t::replace);
  Indented to(out);
  const std::size_t at = text.find(dumped_mark);
  if (at == std::string::npos) {
    to(text);
    return;
  }
  const std::string_view all(text);
  to(all.substr(0, at));
  // The array: the outliers kept whole, those kept short, those elsewhere.
  const std::string pad(outliers_indent + 2, ' ');
  const bool more = !detail.later_outliers.empty() || (elsewhere && detail.outliers_left_out > 0);
  std::string lines = "[\n";
  for (std::size_t n = 0; n < detail.outliers.size(); ++n) {
    const Outlier& o = detail.outliers[n];
    lines.append(pad);
    outlier_line(lines, o.level, o.site, o.sample, o.value_count, o.values, static_cast<float>(o.size), texts);
    lines += n + 1 < detail.outliers.size() || more ? ",\n" : "\n";
  }
  std::string later;
  short_lines(later, detail.later_outliers, texts, pad);
  if (!later.empty() && elsewhere && detail.outliers_left_out > 0) later.replace(later.size() - 1, 1, ",\n");
  to(lines);
  to(later);
  if (elsewhere && detail.outliers_left_out > 0) elsewhere([&to](std::string_view t) { to(t); });
  to(std::string(outliers_indent, ' ') + "]");
  to(all.substr(at + dumped_mark.size()));
}

Json variable(const std::string& name, const VariableResult& v, float fit_share) {
  Json j;
  // 1. The name, made valid UTF-8, and the run's figures of the record.
  j["name"] = utf8_clean(name);
  j["sites"] = v.sites;
  j["k"] = number(v.cf);
  j["confidence_pct"] = number(v.cl);

  // 2. Classical: the columns of the CSV file, then what only JSON shows.
  Json& c = j["classical"];
  for (const FloatColumn& col : classical_columns) c[std::string(json_key(col.name))] = number(col.get(v));
  c["ss_sites"] = number(v.classical.ssl);
  c["ss_samples"] = number(v.classical.ssb);
  c["ss_analyses"] = number(v.classical.sse);
  c["ms_sites"] = number(v.classical.msl);
  c["ms_samples"] = number(v.classical.msb);
  c["ms_analyses"] = number(v.classical.mse);
  c["sampling_set_to_zero"] = v.classical.sampling_set_to_zero;
  c["geochemical_set_to_zero"] = v.classical.geochemical_set_to_zero;
  c["nonpositive_values"] = v.classical.nonpositive_values;

  // 3. Robust, with how each level ended.
  Json& r = j["robust"];
  for (const FloatColumn& col : robust_columns) r[std::string(json_key(col.name))] = number(col.get(v));
  r["eurel_one_sample_pct"] = number(v.robust.eu_rel);
  r["ms_sites"] = number(v.robust.msl);
  r["ms_samples"] = number(v.robust.msb);
  r["ms_analyses"] = number(v.robust.mse);
  Json levels = Json::array();
  constexpr const char* level_names[3] = {"analytical", "sampling", "geochemical"};
  for (int i = 0; i < 3; ++i) {
    const RobustLevel& level = v.robust.level[i];
    levels.push_back(Json{{"level", level_names[i]},
                          {"passes", level.passes},
                          {"end", end_name(level.end)},
                          {"cycle_length", level.cycle_length},
                          {"scale", number(v.robust.scale[i])}});
  }
  r["levels"] = std::move(levels);
  for (const DoubleColumn& col : robust_factor_columns)
    r[std::string(col.key)] = v.detail.ufactor_computed ? number(col.get(v)) : Json(nullptr);

  // 3a. The outliers of the last pass, largest first, and the values each
  //     level limited, or null where they were not computed.
  j["outliers"] = nullptr;
  j["limited"] = nullptr;
  if (v.detail.computed) {
    // A long list goes in one line an outlier (outliers_lines), in the
    // place this mark holds.
    j["outliers"] = outliers_found(v.detail) == 0 ? Json::array() : Json(std::string(outliers_mark));
    Json& limited = j["limited"];
    for (int level = 0; level < 3; ++level)
      limited[robust_level_names[level]] = Json{{"residuals", v.detail.residuals[level]},
                                         {"limited", v.detail.limited[level]},
                                         {"outliers", v.detail.outlier_count[level]}};
  }

  // 4. Intervals and bootstrap intervals, null where not computed.
  j["intervals"] = nullptr;
  if (v.intervals.computed)
    put_intervals(j["intervals"], std::begin(interval_columns), std::end(interval_columns), v);
  j["bootstrap"] = nullptr;
  if (v.bootstrap.replicates > 0) {
    Json& b = j["bootstrap"];
    b["replicates"] = v.bootstrap.replicates;
    b["seed"] = v.bootstrap.seed;
    put_intervals(b, std::begin(bootstrap_columns), std::end(bootstrap_columns), v);
  }

  // 5. Fitness for purpose, and the notes.
  const std::string_view fit = fitness_text(fitness(v, fit_share));
  j["fit_for_purpose"] = fit.empty() ? Json(nullptr) : Json(std::string(fit));
  j["notes"] = notes(v);

  // 6. The design: what the values make, and the sites and values used.
  Json& d = j["design"];
  d["name"] = design_name(v.design);
  d["samples"] = v.design.samples;
  d["analyses"] = v.design.kind == DesignKind::unbalanced ? Json(nullptr) : Json(v.design.analyses);
  d["sites_in_table"] = v.design.sites_in_table;
  d["sites_used"] = v.design.sites_used;
  d["values_used"] = v.design.values_used;
  d["k1"] = number(v.design.k1);
  d["k2"] = number(v.design.k2);
  d["k3"] = number(v.design.k3);
  d["general_estimators"] = v.design.general;
  Json left = Json::array();
  for (const std::string& n : v.design.left_out) left.push_back(utf8_clean(n));
  d["left_out"] = std::move(left);
  return j;
}

}  // namespace

void summary_json(const TableSummary& s, const TextSink& out) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  Json j;
  j["program"] = utf8_clean(s.program);
  j["version"] = utf8_clean(s.version);
  j["build"] = utf8_clean(s.build);
  j["table_path"] = utf8_clean(s.table_path);
  j["table_size_bytes"] = s.table_bytes;
  j["date_time_utc"] = utf8_clean(s.date_time_utc);
  j["k"] = number(s.k);
  j["confidence_pct"] = number(s.p);
  j["fit_share_pct"] = number(s.fit_share);
  Json names = Json::array();
  for (const std::string& site : s.sites) names.push_back(utf8_clean(site));
  j["site_names"] = std::move(names);
  Json table_notes = Json::array();
  for (const std::string& note : s.table_notes) table_notes.push_back(utf8_clean(note));
  j["table_notes"] = std::move(table_notes);
  j["variables"] = Json::array();
  // Every text is valid UTF-8 already; replace is only a safety net, so
  // that a dump never throws. The variables are dumped one at a time into
  // the place of the empty array, as a dump of the whole would lay them out
  // (but for the outliers' lines): the memory of one variable's tree and
  // text at a time.
  const std::string head = j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  if (s.results.empty()) {
    out(head);
    return;
  }
  const std::size_t at = head.rfind("[]");
  out(std::string_view(head).substr(0, at));
  out("[\n");
  const std::vector<std::string> texts = site_texts(s.sites);
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    std::function<void(const TextSink&)> elsewhere;
    if (s.outliers_elsewhere) elsewhere = [&s, i](const TextSink& to) { s.outliers_elsewhere(i, to); };
    put_variable(out, variable(variable_name(s, i), s.results[i], s.fit_share), s.results[i].detail, texts,
                 elsewhere);
    out(i + 1 < s.results.size() ? ",\n" : "\n");
  }
  out("  ]");
  out(std::string_view(head).substr(at + 2));
}

std::vector<std::string> site_texts(const std::vector<std::string>& ids) {
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  for (const std::string& id : ids)
    texts.push_back(Json(utf8_clean(id)).dump(-1, ' ', false, Json::error_handler_t::replace));
  return texts;
}

void short_outlier_lines(const RobustDetail& detail, const std::vector<std::string>& site_texts, std::string& out) {
  short_lines(out, detail.later_outliers, site_texts, std::string(outliers_indent + 2, ' '));
}

std::string summary_json(const TableSummary& s) {
  std::string text;
  summary_json(s, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace velmaro
