#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include <thread>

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

#endif

// A closed standard descriptor is opened on the null device (a character
// device) under its own number; open ones are left as they are.
TEST(OpenStandardDescriptors, ClosedOnesGoToTheNullDevice) {
  for (const int fd : {0, 2}) {
    SCOPED_TRACE(fd);
    std::fflush(stderr);
#ifdef _WIN32
    const int saved = _dup(fd);
    ASSERT_GE(saved, 0);
    _close(fd);
    const bool opened = open_standard_descriptors();
    struct _stat st {};
    const bool stat_ok = _fstat(fd, &st) == 0;
    _dup2(saved, fd);
    _close(saved);
#else
    const int saved = dup(fd);
    ASSERT_GE(saved, 0);
    close(fd);
    const bool opened = open_standard_descriptors();
    struct stat st {};
    const bool stat_ok = fstat(fd, &st) == 0;
    dup2(saved, fd);
    close(saved);
#endif
    EXPECT_TRUE(opened);
    ASSERT_TRUE(stat_ok);
    EXPECT_TRUE((st.st_mode & S_IFMT) == S_IFCHR);
#ifndef _WIN32
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_EQ(st.st_rdev, null.st_rdev);
#endif
  }
  // All open: nothing to do.
  EXPECT_TRUE(open_standard_descriptors());
}

// The processors the run may use, not those the machine has: with the
// affinity mask narrowed to one processor, and then to two, the count
// follows it.
TEST(UsableCores, FollowTheAffinityMask) {
  const unsigned all = usable_cores();
  EXPECT_GE(all, 1u);
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(all, std::thread::hardware_concurrency());
  }
#ifdef __linux__
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
  EXPECT_EQ(allowed.size(), all);
  for (std::size_t n = 1; n <= 2 && n <= allowed.size(); ++n) {
    SCOPED_TRACE(n);
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (std::size_t i = 0; i < n; ++i) CPU_SET(allowed[allowed.size() - 1 - i], &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    const unsigned got = usable_cores();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(got, n);
  }
#endif
}

}  // namespace
}  // namespace velmaro
