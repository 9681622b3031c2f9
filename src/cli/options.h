// The command line: VELMARO4B_EN-64 [OPTIONS] TABLE...
//
// Options may stand before, between and after the tables; "--" ends them, so
// that every later argument is a table. A value follows its option as
// --name=value, --name value, -kvalue or -k value; short options without a
// value may be grouped (-qk2 is -q -k 2). Long names are taken whole, never
// abbreviated. A repeated option keeps its last value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "tables/read_table.h"

namespace velmaro {

// The seed of the resampling when --seed is not given.
constexpr std::uint64_t default_seed = 12345;

// The most resamplings --bootstrap takes: the intervals' percentiles are
// then settled far beyond their printed digits, and the figures of every
// resampling stay a few megabytes.
constexpr int max_bootstrap = 100000;

// The most workers --threads takes (the bootstrap's bound on workers).
constexpr int max_threads = 64;

struct Options {
  float cf = 2.0f;     // coverage factor, -k: finite and above 0
  float cl = 95.0f;    // confidence level in percent, -c: above 0 and below 100
  std::string output;  // -o as given; empty: a folder beside each table
  bool quiet = false;  // -q: nothing on standard output but errors
  bool report = true;  // false with --no-report: no summary.csv, summary.json, report.html
  int bootstrap = 0;   // resamplings of the sites, at most max_bootstrap; 0: no bootstrap
  std::uint64_t seed = default_seed;
  int threads = 0;     // --threads: workers, 1 to max_threads; 0: the cores the run may use
  float fit_share = 20.0f;  // --fit-share: the measurement share fit for purpose, %, above 0 and below 100
  int digits = 4;           // --digits: significant digits of the report and the console, 2 to 9
  std::vector<std::string> tables;  // in the order given, at least one
  // How the tables are read (cli/table_options.h): --layout, --site,
  // --sample, --analysis, --name, --variables, --separator, --decimal.
  TableChoices choices;
  bool check = false;          // --check: the reading shown, nothing analysed or written
  char summary_separator = 0;  // --summary-separator; 0: the table's own
  // --analytical-sd: the laboratory's repeatability SD for the variables of
  // duplicate samples alone, one for all (`analytical_sd`, NaN: none) or by
  // name.
  double analytical_sd = __builtin_nan("");
  std::vector<std::pair<std::string, double>> analytical_sds;
};

// The analytical SD --analytical-sd gives the variable `name`; NaN: none.
double analytical_sd_of(const Options& o, std::string_view name);

// What the command line asks for.
enum class Action { run, help, version, usage_error };

struct Parsed {
  Action action = Action::run;
  Options options;
  std::string error;  // with usage_error: what is wrong, one line without line end
};

// Reads the arguments after the program's name. --help anywhere (before
// "--") gives Action::help, else --version gives Action::version, whatever
// else the line holds; otherwise the first mistake is a usage error: an
// unknown option, a missing or bad value, no table, an empty table name or
// one that names a folder, two tables whose results would go to one folder.
// The coverage factor and the confidence level are converted as the
// dialogue converts its answers (to_number: the nearest float, ties to even),
// but the whole value must be one number, with a decimal point. Leaves the
// floating-point flags as it found them.
//   {"lead.csv"}                  -> run: cf 2, cl 95, tables {lead.csv}
//   {"-k2.5", "--confidence=99", "a.csv", "b.csv"} -> run: cf 2.5, cl 99
//   {"-k", "2,5", "lead.csv"}     -> usage error: "-k: \"2,5\" is not a number (write it
//                                    with a decimal point, as in 2.5)"
Parsed parse_options(const std::vector<std::string>& args);

// How a path is spelt: "/" separates folders on POSIX; "\" and "/" do on
// Windows, where "X:" may lead a path.
enum class PathStyle { posix, windows };
#ifdef _WIN32
constexpr PathStyle native_paths = PathStyle::windows;
#else
constexpr PathStyle native_paths = PathStyle::posix;
#endif

// The table's file name without its last extension (a leading dot is no
// extension's dot).
//   "data/lead.csv" -> "lead"   "lead.2024.csv" -> "lead.2024"   ".csv" -> ".csv"
std::string table_stem(std::string_view table, PathStyle style = native_paths);

// The folder that the results of `table` go to, given -o's value (empty
// when not given) and the number of tables: without -o a folder beside the
// table named after it; with -o and one table that folder; with -o and
// several tables a folder named after the table inside it.
//   ("lead.csv", "", 1)          -> "lead-results"
//   ("data/lead.csv", "", 2)     -> "data/lead-results"
//   ("data/lead.csv", "out", 1)  -> "out"
//   ("data/lead.csv", "out", 2)  -> "out/lead"
std::string output_folder(std::string_view table, std::string_view output, std::size_t tables,
                          PathStyle style = native_paths);

}  // namespace velmaro
