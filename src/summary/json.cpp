#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "report/shortest.h"
#include "summary/columns.h"
#include "summary/summary.h"
#include "summary/text.h"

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

Json variable(const std::string& name, const VariableResult& v) {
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
                          {"cycle_length", level.cycle_length}});
  }
  r["levels"] = std::move(levels);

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

  // 5. The notes.
  j["notes"] = notes(v);
  return j;
}

}  // namespace

std::string summary_json(const TableSummary& s) {
  const KeepFlags keep;
  Json j;
  j["program"] = utf8_clean(s.program);
  j["version"] = utf8_clean(s.version);
  j["build"] = utf8_clean(s.build);
  j["table_path"] = utf8_clean(s.table_path);
  j["table_size_bytes"] = s.table_bytes;
  j["date_time_utc"] = utf8_clean(s.date_time_utc);
  j["k"] = number(s.k);
  j["confidence_pct"] = number(s.p);
  Json names = Json::array();
  for (const std::string& site : s.sites) names.push_back(utf8_clean(site));
  j["site_names"] = std::move(names);
  Json table_notes = Json::array();
  for (const std::string& note : s.table_notes) table_notes.push_back(utf8_clean(note));
  j["table_notes"] = std::move(table_notes);
  Json variables = Json::array();
  for (std::size_t i = 0; i < s.results.size(); ++i)
    variables.push_back(variable(variable_name(s, i), s.results[i]));
  j["variables"] = std::move(variables);
  // Every text is valid UTF-8 already; replace is only a safety net, so
  // that a dump never throws.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velmaro
