#include "summary/csv_style.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(CsvInStyle, SeparatorAndMarkOfTheTable) {
  struct Case {
    const char* csv;
    char sep;
    char mark;
    const char* want;
  };
  const Case cases[] = {
      {"a,1.5\n", ';', ',', "a;1,5\n"},
      {"\"x; y\",2\n", ';', ',', "\"x; y\";2\n"},
      {"1.5,2.5,inf,\n", ';', ',', "1.5;2,5;inf;\n"},  // the name keeps its point
      {"a,\"n, 2.5\"\n", '\t', ',', "a\t\"n, 2.5\"\n"},  // a quoted note keeps its text
      {"a,1.5\n", '\t', '.', "a\t1.5\n"},
      {"a\"b,1.5\n", ',', '.', "a\"b,1.5\n"},  // as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    EXPECT_EQ(csv_in_style(c.csv, c.sep, c.mark), c.want);
  }
}

}  // namespace
}  // namespace velmaro
