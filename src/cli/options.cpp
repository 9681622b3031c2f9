#include "cli/options.h"

#include <charconv>
#include <limits>

#include "cli/table_options.h"
#include "platform/bits.h"
#include "platform/fpenv.h"
#include "text/free_read.h"
#include "text/number.h"
#include "text/shortest.h"

namespace velmaro {

namespace {

enum class Id { cf, cl, output, quiet, no_report, bootstrap, seed, threads, fit_share, digits, help, version, table };

// The options, laid out like the help lists them.
struct Rule {
  char short_name;  // 0: long name only
  std::string_view long_name;
  bool takes_value;
  Id id;
};
constexpr Rule rules[] = {
    // short  long               value  id
    {'k',     "coverage-factor", true,  Id::cf},
    {'c',     "confidence",      true,  Id::cl},
    {'o',     "output",          true,  Id::output},
    {'q',     "quiet",           false, Id::quiet},
    {0,       "no-report",       false, Id::no_report},
    {0,       "bootstrap",       true,  Id::bootstrap},
    {0,       "seed",            true,  Id::seed},
    {0,       "threads",         true,  Id::threads},
    {0,       "fit-share",       true,  Id::fit_share},
    {0,       "digits",          true,  Id::digits},
    {'h',     "help",            false, Id::help},
    {0,       "version",         false, Id::version},
    // how the tables are read: cli/table_options.h
    {0,       "layout",          true,  Id::table},
    {0,       "site",            true,  Id::table},
    {0,       "sample",          true,  Id::table},
    {0,       "analysis",        true,  Id::table},
    {0,       "name",            true,  Id::table},
    {0,       "variables",       true,  Id::table},
    {0,       "separator",       true,  Id::table},
    {0,       "decimal",         true,  Id::table},
    {0,       "summary-separator", true, Id::table},
    {0,       "check",           false, Id::table},
    {0,       "missing",         true,  Id::table},
    {0,       "analytical-sd",   true,  Id::table},
};

const Rule* find_short(char c) {
  for (const Rule& s : rules)
    if (s.short_name != 0 && s.short_name == c) return &s;
  return nullptr;
}

const Rule* find_long(std::string_view name) {
  for (const Rule& s : rules)
    if (s.long_name == name) return &s;
  return nullptr;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

constexpr std::uint32_t hundred_bits = 0x42c80000u;  // 100.0f

// The value of -k or -c: the whole text one number, read like the
// dialogue's answer, inside the open range (0, limit) given by the bits of
// its upper bound (positive floats order like their bits, and a set sign
// bit or a NaN's bits lie above every bound). Sets `error` when it is not;
// a number that single precision takes to 0, to the bound or to infinity
// is refused with what it became and the nearest value that is taken.
//   "1e-50" (-k) -> "... not "1e-50": in single precision it is 0; give at least 1e-45"
//   "99.9999999" (-c) -> "... not "99.9999999": in single precision it is 100;
//                         give at most 99.99999"
void read_float(std::string_view option, std::string_view text, std::uint32_t limit_bits,
                const char* range, const char* example, float& value, std::string& error) {
  float v = 0.0f;
  FlagKeeper flags;
  if (text.empty() || to_number(text, v, flags) != NumberStatus::ok) {
    error = std::string(option) + ": " + quoted(text) +
            " is not a number (write it with a decimal point, as in " + example + ")";
    return;
  }
  const bool underflow = (flags.raise & fp_underflow) != 0;
  const bool overflow = (flags.raise & fp_overflow) != 0;
  flags.raise = 0;
  const std::uint32_t b = bits_of(v);
  if (b == 0 || b >= limit_bits) {
    error = std::string(option) + ": " + range + ", not " + quoted(text);
    if (b == 0 && underflow)
      error += ": in single precision it is 0; give at least " +
               shortest(std::numeric_limits<float>::denorm_min());
    else if (b == limit_bits && limit_bits != infinity_bits && text != shortest(v))
      error += ": in single precision it is " + shortest(v) + "; give at most " +
               shortest(from_bits(limit_bits - 1));
    else if (b == infinity_bits && limit_bits == infinity_bits && overflow)
      error += ": in single precision it is infinity; give at most " +
               shortest(std::numeric_limits<float>::max());
    return;
  }
  value = v;
}

// A whole number of digits only, up to `max`.
template <class Int>
bool read_whole(std::string_view text, Int max, Int& value) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  Int v = 0;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || v > max) return false;
  value = v;
  return true;
}

// What the arguments have set so far.
struct State {
  Parsed parsed;
  bool help = false;
  bool version = false;
};

void apply(State& st, const Rule& rule, std::string_view option, std::string_view value) {
  Options& o = st.parsed.options;
  std::string error;
  switch (rule.id) {
    case Id::cf:
      read_float(option, value, infinity_bits, "the coverage factor must be a finite number above 0",
                 "2.5", o.cf, error);
      break;
    case Id::cl:
      read_float(option, value, hundred_bits,
                 "the confidence level must be above 0 and below 100 (percent)", "99.5", o.cl, error);
      break;
    case Id::output:
      if (value.empty()) error = std::string(option) + ": the folder name is empty";
      else o.output = std::string(value);
      break;
    case Id::quiet: o.quiet = true; break;
    case Id::no_report: o.report = false; break;
    case Id::bootstrap: {
      int b = 0;
      if (!read_whole(value, max_bootstrap, b) || b < 1)
        error = std::string(option) + ": the number of resamplings must be a whole number from 1 to " +
                integer_text(max_bootstrap) + ", not " + quoted(value);
      else o.bootstrap = b;
      break;
    }
    case Id::seed:
      if (!read_whole(value, std::numeric_limits<std::uint64_t>::max(), o.seed))
        error = std::string(option) +
                ": the seed must be a whole number from 0 to 18446744073709551615, not " +
                quoted(value);
      break;
    case Id::threads:
      if (!read_whole(value, max_threads, o.threads) || o.threads < 1)
        error = std::string(option) + ": the number of threads must be a whole number from 1 to " +
                integer_text(max_threads) + ", not " + quoted(value);
      break;
    case Id::fit_share:
      read_float(option, value, hundred_bits,
                 "the measurement share fit for purpose must be above 0 and below 100 (percent)", "20",
                 o.fit_share, error);
      break;
    case Id::digits:
      if (!read_whole(value, 9, o.digits) || o.digits < 2)
        error = std::string(option) + ": the significant digits must be a whole number from 2 to 9, not " +
                quoted(value);
      break;
    case Id::help: st.help = true; break;
    case Id::version: st.version = true; break;
    case Id::table: error = table_option(rule.long_name, option, value, o); break;
  }
  if (!error.empty() && st.parsed.error.empty()) st.parsed.error = error;
}

void usage_error(State& st, std::string message) {
  if (st.parsed.error.empty()) st.parsed.error = std::move(message);
}

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

// Length of the folder part of a path, its last separator included (and a
// Windows drive "X:" where no separator follows it): "data/lead.csv" -> 5.
std::size_t folder_length(std::string_view path, PathStyle style) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (is_separator(path[i - 1], style)) return i;
  if (style == PathStyle::windows && path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

std::string_view file_name(std::string_view path, PathStyle style) {
  return path.substr(folder_length(path, style));
}

// `folder` and `name` joined by the style's separator (none where the
// folder ends with one, or is a bare Windows drive).
std::string joined(std::string_view folder, std::string_view name, PathStyle style) {
  std::string path(folder);
  if (folder_length(folder, style) != folder.size())
    path += style == PathStyle::windows ? '\\' : '/';
  return path + std::string(name);
}

// A spelling of a path that two spellings of one folder share as far as the
// text tells: one separator, no "." components, "name/.." taken away, and on
// Windows "/" for "\" and ASCII letters in lower case.
std::string comparable(std::string_view path, PathStyle style) {
  std::string p(path);
  if (style == PathStyle::windows)
    for (char& c : p) {
      if (c == '\\') c = '/';
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= p.size()) {
    std::size_t to = p.find('/', from);
    if (to == std::string::npos) to = p.size();
    const std::string part = p.substr(from, to - from);
    if (part == ".." && !parts.empty() && parts.back() != "..") parts.pop_back();
    else if (!part.empty() && part != ".") parts.push_back(part);
    from = to + 1;
  }
  std::string key = !p.empty() && p[0] == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) key += (i > 0 ? "/" : "") + parts[i];
  return key;
}

// The first two tables whose results would go to one folder, as a usage error.
std::string folder_clash(const Options& o) {
  const std::size_t n = o.tables.size();
  std::vector<std::string> folders, keys;
  for (const std::string& table : o.tables) {
    folders.push_back(output_folder(table, o.output, n));
    keys.push_back(comparable(folders.back(), native_paths));
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (keys[i] == keys[j])
        return "the results of " + quoted(o.tables[i]) + " and " + quoted(o.tables[j]) +
               " would both go to " + quoted(folders[j]);
  return {};
}

void add_table(State& st, const std::string& table) {
  const std::string_view name = file_name(table, native_paths);
  if (table.empty()) usage_error(st, "a table name is empty");
  else if (name.empty() || name == "." || name == "..")
    usage_error(st, quoted(table) + " names a folder, not a table");
  st.parsed.options.tables.push_back(table);
}

Parsed parse(const std::vector<std::string>& args) {
  State st;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // 1. A table: after "--", or any argument not led by "-" ("-" alone too).
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      add_table(st, arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // 2. A long option, its value after "=" or in the next argument.
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      const std::string option = arg.substr(0, eq);
      const Rule* rule = find_long(std::string_view(option).substr(2));
      if (rule == nullptr) {
        usage_error(st, "unknown option " + option);
      } else if (!rule->takes_value) {
        if (eq != std::string::npos) usage_error(st, "option " + option + " takes no value");
        else apply(st, *rule, option, {});
      } else if (eq != std::string::npos) {
        apply(st, *rule, option, std::string_view(arg).substr(eq + 1));
      } else if (i + 1 < args.size()) {
        apply(st, *rule, option, args[++i]);
      } else {
        usage_error(st, "option " + option + " needs a value");
      }
      continue;
    }
    // 3. Short options: flags grouped, and one that takes a value takes the
    //    rest of the argument, or the next argument when nothing is left.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const std::string option = std::string("-") + arg[j];
      const Rule* rule = find_short(arg[j]);
      if (rule == nullptr) {
        usage_error(st, "unknown option " + option);
        break;
      }
      if (!rule->takes_value) {
        apply(st, *rule, option, {});
        continue;
      }
      if (j + 1 < arg.size()) apply(st, *rule, option, std::string_view(arg).substr(j + 1));
      else if (i + 1 < args.size()) apply(st, *rule, option, args[++i]);
      else usage_error(st, "option " + option + " needs a value");
      break;
    }
  }
  // 4. Help and version before any mistake; then the tables.
  Parsed& p = st.parsed;
  if (st.help) p.action = Action::help;
  else if (st.version) p.action = Action::version;
  else if (!p.error.empty()) p.action = Action::usage_error;
  else if (p.options.tables.empty()) {
    p.action = Action::usage_error;
    p.error = "no table given";
  } else {
    p.error = folder_clash(p.options);
    if (!p.error.empty()) p.action = Action::usage_error;
  }
  if (p.action != Action::usage_error) p.error.clear();
  return p;
}

}  // namespace

Parsed parse_options(const std::vector<std::string>& args) {
  // to_number raises the overflow and underflow flags as the dialogue's read
  // does; a command line is read before any run, so it leaves none behind.
  const FlagKeeper keep;
  return parse(args);
}

std::string table_stem(std::string_view table, PathStyle style) {
  const std::string_view name = file_name(table, style);
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string output_folder(std::string_view table, std::string_view output, std::size_t tables,
                          PathStyle style) {
  const std::string stem = table_stem(table, style);
  if (output.empty())
    return std::string(table.substr(0, folder_length(table, style))) + stem + "-results";
  if (tables <= 1) return std::string(output);
  return joined(output, stem, style);
}

}  // namespace velmaro
