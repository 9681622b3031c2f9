#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velmaro {
namespace {

// A scratch stream that holds `text`, read from its start.
std::FILE* stream_of(const std::string& text) {
  std::FILE* f = std::tmpfile();
  if (f != nullptr) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
  }
  return f;
}

std::string rest_of(std::FILE* f) {
  std::string rest;
  for (int ch; (ch = std::fgetc(f)) != EOF;) rest += static_cast<char>(ch);
  return rest;
}

// The window of a run that has its console to itself stays until Enter: the
// prompt, then one line taken (whatever it holds, or the input's end); a
// console shared with the shell that started the run (2 or more processes),
// or none (0, and every system but Windows), is left alone.
TEST(WaitForEnterAtEnd, OnlyWhenTheConsoleIsTheProgramsAlone) {
  struct Case {
    unsigned count;
    const char* typed;
    const char* shown;
    const char* rest;  // of what was typed
  };
  const Case cases[] = {
      {1, "\nnext\n",  "Press Enter to close this window\n", "next\n"},
      {1, "ok\nnext", "Press Enter to close this window\n", "next"},
      {1, "",          "Press Enter to close this window\n", ""},  // the input's end
      {0, "\nnext\n",  "",                                   "\nnext\n"},
      {2, "\nnext\n",  "",                                   "\nnext\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.typed);
    std::FILE* in = stream_of(c.typed);
    std::FILE* out = stream_of("");
    if (in == nullptr || out == nullptr) GTEST_SKIP() << "no scratch file here";
    wait_for_enter_at_end(c.count, in, out);
    EXPECT_EQ(rest_of(in), c.rest);
    std::rewind(out);
    EXPECT_EQ(rest_of(out), c.shown);
    std::fclose(in);
    std::fclose(out);
  }
}

}  // namespace
}  // namespace velmaro
