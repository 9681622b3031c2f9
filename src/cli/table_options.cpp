/*
 * Turns the text of one table option into settings in Options, and looks up the analytical SD that
 * those settings give a variable. table_option compares the option's name with the ones it
 * handles, stores the value and returns an empty string, or returns the usage error as text. An
 * option given again replaces its earlier value. analytical_sd_of reads what the analytical-sd
 * branch stored, so the options must be parsed first.
 */
#include "cli/table_options.h"

#include "text/decode.h"
#include "text/number.h"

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

// The first entry whose name matches wins, with blanks trimmed from both names; a variable not
// listed gets the single SD, which is NaN after a NAME=X list.
double analytical_sd_of(const Options& o, std::string_view name) {
  for (const auto& [n, x] : o.analytical_sds)
    if (trim_blanks(n) == trim_blanks(name)) return x;
  return o.analytical_sd;
}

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
  // Stands below "check", which comes without a value and would otherwise be refused here.
  if (value.empty()) return opt + ": the value is empty";
  if (name == "missing") {
    c.missing = std::string(value);
    return {};
  }
  if (name == "analytical-sd") {
    // X, or NAME=X,NAME=X,...
    o.analytical_sd = __builtin_nan("");
    o.analytical_sds.clear();
    const auto sd = [&](std::string_view t, double& x) -> std::string {
      float f = 0;
      // Written as !(f >= 0) so that NaN, which fails every comparison, is refused with the
      // negatives; the upper bound refuses infinity.
      if (to_number(t, f) != NumberStatus::ok || !(f >= 0.0f) || f > 3.4e38f)
        return opt + ": " + q(t) + " is not a standard deviation (a number of 0 or more, with a decimal point)";
      x = static_cast<double>(f);
      return {};
    };
    if (value.find('=') == std::string_view::npos) return sd(value, o.analytical_sd);
    std::size_t from = 0;
    // "Pb=0.5,Cu=1" gives the part "Pb=0.5" with the comma at 6, then "Cu=1" from 7, where no
    // comma is left and the loop ends. A trailing comma leaves an empty part, refused for want of
    // '='.
    for (;;) {
      const std::size_t to = value.find(',', from);
      const std::string_view part = value.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
      // Splits at the last '=', so a name may hold one itself: "a=b=2" gives "a=b" the SD 2.
      const std::size_t eq = part.rfind('=');
      if (eq == std::string_view::npos || eq == 0) return opt + ": " + q(part) + " is not NAME=SD";
      double x = 0;
      const std::string e = sd(part.substr(eq + 1), x);
      if (!e.empty()) return e;
      o.analytical_sds.emplace_back(std::string(part.substr(0, eq)), x);
      if (to == std::string_view::npos) break;
      from = to + 1;
    }
    return {};
  }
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
