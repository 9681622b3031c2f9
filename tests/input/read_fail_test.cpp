#include "input/read_fail.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fail.h"
#include "switches.h"

namespace velmaro {
namespace {

// A memory source over a text that it owns (a TextIn is large: on the heap).
struct Source {
  std::string text;
  std::unique_ptr<TextIn> in = std::make_unique<TextIn>();
  explicit Source(std::string t) : text(std::move(t)) {
    open_memory(*in, "values.txt", text.data(), text.size());
  }
};

// The free-format reader only returns what stopped it; the run ends here,
// with the I/O error's status and a message naming the file and the item.
TEST(ReadFreeOrFail, EndsTheRunWithTheIoError) {
  struct Case {
    const char* text;
    int n;
    const char* said;  // a part of the message
  };
  const Case cases[] = {
      {"1 x", 2, "x"},    // a bad number: its text
      {"0*1", 1, "0*1"},  // a bad repeat: its text
      {"1",   2, "values.txt"},  // the file ended before the second value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source src(c.text);
    float v[2];
    int status = 0;
    std::string message;
    try {
      read_free_or_fail(*src.in, v, c.n);
    } catch (const RunEnded& e) {
      status = e.status;
      message = e.message;
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find("values.txt"), std::string::npos) << message;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
  }
}

TEST(ReadFreeOrFail, GoodReadGivesTheValues) {
  Source good("1 2");
  float v[2] = {0.0f, 0.0f};
  read_free_or_fail(*good.in, v, 2);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.0f);
}

}  // namespace
}  // namespace velmaro
