#include "cli/table_options.h"

namespace velmaro {

namespace {

std::string q(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool separator_of(std::string_view v, char& sep) {
  if (v == "," || v == "comma") sep = ',';
  else if (v == ";" || v == "semicolon") sep = ';';
  else if (v == "tab" || v == "\t" || v == "\\t") sep = '\t';
  else return false;
  return true;
}

}  // namespace

std::string table_option(std::string_view name, std::string_view option, std::string_view value, Options& o) {
  TableChoices& c = o.choices;
  const std::string opt(option);
  if (name == "check") {
    o.check = true;
    return {};
  }
  if (name == "layout") {
    if (value == "stacked") c.layout = Layout::stacked;
    else if (value == "wide") c.layout = Layout::wide;
    else if (value == "long") c.layout = Layout::long_rows;
    else return opt + ": " + q(value) + " is not stacked, wide or long";
    return {};
  }
  if (name == "separator" || name == "summary-separator") {
    char sep = 0;
    if (!separator_of(value, sep)) return opt + ": " + q(value) + " is not , ; or tab";
    (name == "separator" ? c.separator : o.summary_separator) = sep;
    return {};
  }
  if (name == "decimal") {
    if (value == "." || value == "point") c.decimal = '.';
    else if (value == "," || value == "comma") c.decimal = ',';
    else return opt + ": " + q(value) + " is not . or ,";
    return {};
  }
  if (value.empty()) return opt + ": the value is empty";
  if (name == "site") c.site = std::string(value);
  else if (name == "sample") c.sample = std::string(value);
  else if (name == "analysis") c.analysis = std::string(value);
  else if (name == "name") c.name = std::string(value);
  else if (name == "variables") {
    c.variables.clear();
    std::size_t from = 0;
    for (;;) {
      const std::size_t to = value.find(',', from);
      const std::string_view part = value.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
      if (part.empty()) return opt + ": an empty name in " + q(value);
      c.variables.emplace_back(part);
      if (to == std::string_view::npos) break;
      from = to + 1;
    }
  }
  return {};
}

}  // namespace velmaro
