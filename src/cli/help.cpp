/*
 * Builds the program's own texts as lines in memory and writes nothing itself. The name, version
 * and build come from small accessors, and the longer texts are put together from them: the two
 * usage lines open the help and follow the message of a usage error, so a change to them shows in
 * both. The only checks are at compile time, where a build that leaves out the name or the version
 * stops with an error.
 */
#include "cli/help.h"

#include "cli/options.h"
#include "platform/process.h"
#include "report/shortest.h"

// The build passes the program's name and the project's version.
#ifndef VELMARO_PROGRAM_NAME
#error "the build defines VELMARO_PROGRAM_NAME"
#endif
#ifndef VELMARO_VERSION
#error "the build defines VELMARO_VERSION"
#endif

namespace velmaro {

// A view of the string literal the build passes in: it stays valid for the whole run, so callers
// may keep it without a copy.
std::string_view program_name() { return VELMARO_PROGRAM_NAME; }
std::string_view program_version() { return VELMARO_VERSION; }
// The size of a pointer tells how the program was compiled, not what the machine is: a 32-bit
// build on a 64-bit system still says "32-bit".
std::string_view build_bits() { return sizeof(void*) == 8 ? "64-bit" : "32-bit"; }

// Asked of the platform layer, which keeps tests for the operating system out of these texts.
std::string_view build_system() { return system_name(); }

std::vector<std::string> usage_lines() {
  // Copied into a string because a string_view cannot be joined to a literal with +.
  const std::string name(program_name());
  return {
      "Usage: " + name + " [OPTIONS] TABLE...",
      "   or: " + name + "    (no arguments: asks for the table, k and P)",
  };
}

// The message comes first, behind the program's name, then usage and last the pointer to --help,
// so the cause of the error heads the output.
std::vector<std::string> usage_error_lines(std::string_view message) {
  std::vector<std::string> lines{std::string(program_name()) + ": " + std::string(message)};
  // The vector returned by usage_lines() lives until the loop ends and is used by nothing else, so
  // its strings can be moved out instead of copied.
  for (std::string& line : usage_lines()) lines.push_back(std::move(line));
  lines.push_back("Options: " + std::string(program_name()) + " --help");
  return lines;
}

std::vector<std::string> help_lines() {
  std::vector<std::string> lines = usage_lines();
  // The limits of --bootstrap and --threads and the default seed are joined in from the constants
  // of the options, so they follow a change there. The other defaults and ranges, such as k = 2, P
  // = 95 or 2 to 9 digits, are typed into the text and have to be edited here when the options
  // change. Descriptions start at a fixed column, so a new option needs the same indentation.
  const std::vector<std::string> rest = {
      "",
      "Estimates the measurement uncertainty of a duplicate-sampling experiment by",
      "a classical and a robust nested analysis of variance, for each TABLE in turn,",
      "without a question. A TABLE is text of fields separated by , ; or tab: a",
      "header line, then the values, stacked (four rows a site: S1A1, S1A2, S2A1,",
      "S2A2), wide (one row a site, columns Cu_S1A1 ... Cu_S2A2) or long (one row",
      "an analysis, with site, sample and analysis columns).",
      "",
      "Options:",
      "  -k, --coverage-factor K  coverage factor, a number above 0 (default 2)",
      "  -c, --confidence P       confidence level in percent, above 0 and below 100",
      "                           (default 95)",
      "  -o, --output DIR         folder of the results (default: beside each table,",
      "                           named after it: lead.csv -> lead-results); with",
      "                           several tables DIR/<table name without extension>",
      "  -q, --quiet              write nothing to the console but errors",
      "      --no-report          write no summary.csv, summary.json or report.html",
      "      --bootstrap B        intervals from B resamplings of the sites",
      "                           (1 to " + integer_text(max_bootstrap) + ", for example 1000)",
      "      --seed S             seed of the resampling, 0 to 18446744073709551615",
      "                           (default " + integer_text(default_seed) + ")",
      "      --threads N          work on N threads, 1 to " + integer_text(max_threads) + " (default: one for",
      "                           each processor the run may use); the results",
      "                           are the same for any N",
      "      --fit-share P        fit for purpose while the measurement share of the",
      "                           total variance is at most P % (default 20)",
      "      --digits N           significant digits of the report and the console,",
      "                           2 to 9 (default 4); CSV and JSON keep every digit",
      "",
      "How a TABLE is read (found from the table unless given):",
      "      --check              show how each table is read and its first values;",
      "                           analyse nothing, write nothing",
      "      --layout L           stacked, wide or long",
      "      --site TITLE         the site column (also --sample, --analysis TITLE",
      "                           for the long layout)",
      "      --variables A,B      these variables, in this order",
      "      --name NAME          the variable of a wide table titled S1A1 ... S2A2",
      "      --separator S        , ; or tab between the table's fields",
      "      --decimal M          . or , as the table's decimal mark",
      "      --missing TEXT       a cell of this text holds no value (as an empty",
      "                           cell does), for example --missing n.d.",
      "      --analytical-sd X    the laboratory's repeatability SD for a variable of",
      "                           duplicate samples alone (or NAME=X,NAME=X,...)",
      "      --summary-separator S  , ; or tab in summary.csv (default: the table's;",
      "                           with ; or tab its decimal mark too)",
      "",
      "  -h, --help               show this help and end",
      "      --version            show the version and the build, and end",
      "",
      "Numbers take a decimal point: -k 2.5, not -k 2,5. A value follows its option",
      "as -k 2.5, -k2.5, --coverage-factor 2.5 or --coverage-factor=2.5. After --",
      "every argument is a table (for a table whose name begins with -).",
      "",
      "Example: " + std::string(program_name()) + " -k 2 -c 95 lead.csv copper.csv",
  };
  // The first entry of rest is an empty string, which sets the usage lines apart from the
  // description.
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

std::string version_line() {
  return std::string(program_name()) + " " + std::string(program_version()) + " (" +
         std::string(build_bits()) + " build for " + std::string(build_system()) + ")";
}

}  // namespace velmaro
