#include "cli/wait.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(WaitAtEnd, OnlyWhenTheConsoleIsTheProgramsAlone) {
  struct Case {
    unsigned count;
    bool wait;
  };
  const Case cases[] = {
      {0, false},           // no console, or not Windows
      {1, true},            // a console of its own: started from Explorer
      {2, false},           // started in cmd: the console stays open
      {3, false},           // a shell that started a shell that started it
      {4294967295u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(wait_at_end(c.count), c.wait);
  }
}

}  // namespace
}  // namespace velmaro
