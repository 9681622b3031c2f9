#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmaro {
namespace {

#ifdef _WIN32
// The wide command line of this test program: its own name first.
TEST(ProgramArguments, ComeFromTheWideCommandLine) {
  char* none[] = {nullptr};
  const std::vector<std::string> args = program_arguments(0, none);
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("unit_tests"), std::string::npos) << args[0];
}
#else
TEST(ProgramArguments, AreArgvAsItIs) {
  char program[] = "VELMARO4B_EN-64";
  char table[] = "Bl\xC3\xA9.csv";    // UTF-8
  char latin1[] = "Bl\xE9.csv";       // not UTF-8: passed on all the same
  char option[] = "-k2.5";
  char* argv[] = {program, table, latin1, option, nullptr};
  EXPECT_EQ(program_arguments(4, argv),
            (std::vector<std::string>{"VELMARO4B_EN-64", "Bl\xC3\xA9.csv", "Bl\xE9.csv", "-k2.5"}));
  EXPECT_TRUE(program_arguments(0, argv).empty());
}

TEST(ConsoleProcessCount, IsZeroOutsideWindows) { EXPECT_EQ(console_process_count(), 0u); }
#endif

}  // namespace
}  // namespace velmaro
