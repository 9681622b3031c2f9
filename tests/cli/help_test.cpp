/*
 * Checks the texts the program prints about itself: the version line, the help, the usage and the
 * lines for a usage error. Expectations that depend on the build are put together from the pointer
 * size and program_name(), so the same tests hold for 32-bit and 64-bit builds. The help's example
 * values and its example run also go through parse_options() and output_folder(), so a help text
 * that drifts away from the parser fails here.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace velmaro {
namespace {

TEST(Help, VersionNamesProgramVersionAndBuild) {
  // The build's facts, found here independently of the texts.
  const std::string bits = sizeof(void*) == 8 ? "64" : "32";
#ifdef _WIN32
  const std::string system = "Windows";
#else
  const std::string system = "Linux";
#endif
  EXPECT_EQ(program_name(), "VELMARO4B_EN-" + bits);
  EXPECT_EQ(version_line(), "VELMARO4B_EN-" + bits + " " + std::string(program_version()) + " (" +
                                bits + "-bit build for " + system + ")");
  // The project's version: three numbers with points between.
  const std::string v(program_version());
  int points = 0;
  for (const char c : v) {
    // A character that is not a point must be a digit, so a suffix such as "-beta" fails.
    if (c == '.') ++points;
    else EXPECT_TRUE(c >= '0' && c <= '9') << v;
  }
  EXPECT_EQ(points, 2) << v;
}

TEST(Help, FitsAnEightyColumnConsole) {
  for (const std::vector<std::string>& text : {help_lines(), usage_lines()})
    for (const std::string& line : text) {
      SCOPED_TRACE(line);
      // 79 and not 80: a line that fills the last column makes some consoles wrap and show a blank
      // line after it.
      EXPECT_LE(line.size(), 79u);
      // empty() comes first because back() on an empty string is undefined.
      EXPECT_TRUE(line.empty() || line.back() != ' ');
    }
}

TEST(Help, NamesEveryOption) {
  std::string help;
  // The lines are joined with newlines, so an option's name broken over two lines is not found.
  for (const std::string& line : help_lines()) help += line + "\n";
  const char* names[] = {"-k, --coverage-factor K", "-c, --confidence P", "-o, --output DIR",
                         "-q, --quiet", "--no-report", "--bootstrap B", "--seed S",
                         "-h, --help", "--version", "(default 12345)", "--check", "--layout L",
                         "--site TITLE", "--sample, --analysis TITLE", "--variables A,B", "--name NAME",
                         "--separator S", "--decimal M", "--summary-separator S"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(help.find(name), std::string::npos);
  }
  // With position 0, rfind can match only at the start, so this tests a prefix.
  EXPECT_EQ(help.rfind(usage_lines()[0], 0), 0u);  // the help begins with the usage
}

// The help's examples of the four forms of a value, and its example run,
// parse as it says.
TEST(Help, ExamplesParseAsTheHelpSays) {
  const std::vector<std::string> forms[] = {
      {"-k", "2.5", "x"}, {"-k2.5", "x"}, {"--coverage-factor", "2.5", "x"},
      {"--coverage-factor=2.5", "x"}};
  for (const auto& args : forms) {
    SCOPED_TRACE(args[0]);
    const Parsed p = parse_options(args);
    ASSERT_EQ(p.action, Action::run);
    // 2.5 is exact in binary, so comparing with == is sound.
    EXPECT_EQ(p.options.cf, 2.5f);
  }
  EXPECT_EQ(parse_options({"-k", "2,5", "x"}).action, Action::usage_error);
  const Parsed p = parse_options({"-k", "2", "-c", "95", "lead.csv", "copper.csv"});
  ASSERT_EQ(p.action, Action::run);
  EXPECT_EQ(p.options.tables, (std::vector<std::string>{"lead.csv", "copper.csv"}));
  // The run above has two tables, but without -o the count passed here does not change the folder.
  EXPECT_EQ(output_folder("lead.csv", "", 1), "lead-results");
}

TEST(Help, UsageErrorNamesTheProgramThenTheUsage) {
  const std::vector<std::string> lines = usage_error_lines("no table given");
  const std::string name(program_name());
  // ASSERT, as the lines are indexed next.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], name + ": no table given");
  EXPECT_EQ(lines[1], "Usage: " + name + " [OPTIONS] TABLE...");
  EXPECT_EQ(lines[2], "   or: " + name + "    (no arguments: asks for the table, k and P)");
  EXPECT_EQ(lines[3], "Options: " + name + " --help");
}

}  // namespace
}  // namespace velmaro
