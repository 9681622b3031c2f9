#include "cli/help.h"

#include "cli/options.h"
#include "report/shortest.h"

// The build passes the program's name and the project's version.
#ifndef VELMARO_PROGRAM_NAME
#error "the build defines VELMARO_PROGRAM_NAME"
#endif
#ifndef VELMARO_VERSION
#error "the build defines VELMARO_VERSION"
#endif

namespace velmaro {

std::string_view program_name() { return VELMARO_PROGRAM_NAME; }
std::string_view program_version() { return VELMARO_VERSION; }
std::string_view build_bits() { return sizeof(void*) == 8 ? "64-bit" : "32-bit"; }

std::string_view build_system() {
#ifdef _WIN32
  return "Windows";
#else
  return "Linux";
#endif
}

std::vector<std::string> usage_lines() {
  const std::string name(program_name());
  return {
      "Usage: " + name + " [OPTIONS] TABLE...",
      "   or: " + name + "    (no arguments: asks for the table, k and P)",
  };
}

std::vector<std::string> usage_error_lines(std::string_view message) {
  std::vector<std::string> lines{std::string(program_name()) + ": " + std::string(message)};
  for (std::string& line : usage_lines()) lines.push_back(std::move(line));
  lines.push_back("Options: " + std::string(program_name()) + " --help");
  return lines;
}

std::vector<std::string> help_lines() {
  std::vector<std::string> lines = usage_lines();
  const std::vector<std::string> rest = {
      "",
      "Estimates the measurement uncertainty of a duplicate-sampling experiment by",
      "a classical and a robust nested analysis of variance, for each TABLE in turn,",
      "without a question. A TABLE is comma-separated text: a header line with the",
      "variable names and the site column's title, then four lines a site.",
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
      "                           (a whole number, 1 or more, for example 1000)",
      "      --seed S             seed of the resampling, 0 to 18446744073709551615",
      "                           (default " + integer_text(default_seed) + ")",
      "      --fit-share P        fit for purpose while the measurement share of the",
      "                           total variance is at most P % (default 20)",
      "      --digits N           significant digits of the report and the console,",
      "                           2 to 9 (default 4); CSV and JSON keep every digit",
      "  -h, --help               show this help and end",
      "      --version            show the version and the build, and end",
      "",
      "Numbers take a decimal point: -k 2.5, not -k 2,5. A value follows its option",
      "as -k 2.5, -k2.5, --coverage-factor 2.5 or --coverage-factor=2.5. After --",
      "every argument is a table (for a table whose name begins with -).",
      "",
      "Example: " + std::string(program_name()) + " -k 2 -c 95 lead.csv copper.csv",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

std::string version_line() {
  return std::string(program_name()) + " " + std::string(program_version()) + " (" +
         std::string(build_bits()) + " build for " + std::string(build_system()) + ")";
}

}  // namespace velmaro
