#include "input/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "input/reade.h"
#include "platform/fail.h"
#include "platform/fmath.h"

namespace velmaro {
namespace {

// A console fed from a string, writing to standard output, whose end of run
// is an exception.
struct Fixture {
  Console console;
  TextIn input;
  WorkerPool pool;
  Header header;
  std::string answers;
  std::string table;
};

Fixture& fixture(const std::string& table, const std::string& answers = "\n") {
  static Fixture f;
  f.table = table;
  f.answers = answers;
  open_memory(f.input, "table", f.table.data(), f.table.size());
  open_memory(f.console.in, "console", f.answers.data(), f.answers.size());
  open_console_out(f.console.out);
  return f;
}

int first_pass_status(Fixture& f) {
  try {
    first_pass(f.input, f.header, f.console);
  } catch (const RunEnded& e) {
    close_all();
    return e.status;
  }
  close_all();
  return -1;
}

TEST(FirstPass, CountsVariablesAndSites) {
  struct Case {
    const char* table;
    int ncol;
    int nsample;
  };
  const Case cases[] = {
      {"Cu,Pb,Site,Label\n1,2,1\n1,2,1\n1,2,1\n1,2,1\n", 2, 1},
      {"Cu,Pb,Site,\n1,2,1\n1,2,1\n1,2,1\n1,2,1", 2, 1},  // ends in a comma; no last line end
      {"Site,\n1\n1\n1\n1\n2\n2\n2\n2\n", 0, 2},           // one comma: no variable
      {"Cu,Pb,Site,x\n1,2,1\n1,2,1\n1,2,1\n1,2,1\n", 2, 1},  // after the site: text, not read
      {"Cu,Site,\n\n\n\n\n", 1, 1},                        // empty lines count as data lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Fixture& f = fixture(c.table);
    EXPECT_EQ(first_pass_status(f), -1);
    EXPECT_EQ(f.header.ncol, c.ncol);
    EXPECT_EQ(f.header.nsample, c.nsample);
  }
}

TEST(FirstPass, FailedChecksRefuseTheTableWithStatusThree) {
  const std::string many_vars = std::string(501, ',') + "\n";
  std::string many_sites = "Cu,Site,\n";
  for (int k = 0; k < 8004; ++k) many_sites += "1,1\n";
  const std::string long_header = std::string(10501, 'x') + ",,,\n";
  // 400 names of 30 characters: the commas of the last 62 lie beyond 10501.
  std::string many_names;
  for (int k = 0; k < 400; ++k) many_names += std::string(29, 'n') + std::to_string(k % 10) + ",";
  many_names += "Site\n1\n1\n1\n1\n";
  struct Case {
    const char* what;
    std::string table;
  };
  const Case cases[] = {
      {"data lines not in fours", "Cu,Site,\n1,1\n1,1\n1,1\n1,1\n1,1\n"},
      {"no comma", "Cu Site\n"},
      {"more than 499 variables", many_vars},
      {"more than 2000 sites", many_sites},
      {"a comma beyond the header's 10501 characters", long_header},
      {"400 names of 30 characters", many_names},
      {"a header alone", "Cu,Site\n"},
      {"lone CR line ends make a header alone", "Cu,Site\r1,1\r1,1\r1,1\r1,1\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture& f = fixture(c.table);
    EXPECT_EQ(first_pass_status(f), 3);
  }
}

TEST(FirstPass, TextBeyondTheHeadersCharactersWithoutACommaIsRead) {
  // A long title of the label column after the last comma loses nothing.
  const std::string table = "Cu,Site," + std::string(10600, 't') + "\n1,1\n1,1\n1,1\n1,1\n";
  Fixture& f = fixture(table);
  EXPECT_EQ(first_pass_status(f), -1);
  EXPECT_EQ(f.header.ncol, 1);
  EXPECT_EQ(f.header.nsample, 1);
}

TEST(FirstPass, EmptyTableEndsWithTheIoError) {
  Fixture& f = fixture("");
  EXPECT_EQ(first_pass_status(f), 1);
}

TEST(FirstPass, HeaderStartsAfterAByteOrderMark) {
  // A memory source counts as the start of a file too.
  Fixture& f = fixture("\xEF\xBB\xBF" "Cu,Pb,Site\n1,2,1\n1,2,1\n1,2,1\n1,2,1\n");
  ASSERT_EQ(first_pass_status(f), -1);
  EXPECT_EQ(std::string(f.header.af, 11), "Cu,Pb,Site ");
  EXPECT_EQ(f.header.ncol, 1);
}

TEST(SecondPass, RecordsCommaPositions) {
  Fixture& f = fixture("Cu,\"Zn ppm\",Site,Label\n1,2,1\n1,2,1\n1,2,1\n1,2,1\n");
  ASSERT_EQ(first_pass_status(f), -1);
  open_memory(f.input, "table", f.table.data(), f.table.size());
  second_pass(f.input, f.header);
  ASSERT_EQ(f.header.npi, 3);
  EXPECT_EQ(f.header.ikoma[1], 3);
  EXPECT_EQ(f.header.ikoma[2], 12);
  EXPECT_EQ(f.header.ikoma[3], 17);
}

// The value reader on small tables: what it stores, and where it stops.
TEST(Reade, StoresValuesLogarithmsAndChecksSites) {
  static MeasurementTable a;
  static MeasurementTable aln;
  static ReadRoom room;
  struct Case {
    const char* what;
    const char* lines;
    int status;  // -1: returns
  };
  const Case cases[] = {
      {"identifiers 7, 7.0, 7e0 are equal", "1,7\n2,7.0\n3,7e0\n4,7\n", -1},
      {"a NaN identifier fails even on all four lines", "1,nan\n2,nan\n3,nan\n4,nan\n", 3},
      {"a third line of another site fails", "1,1\n2,1\n3,2\n4,1\n", 3},
      {"a word where a number belongs", "1,1\nabc,1\n3,1\n4,1\n", 1},
      {"a short line puts the reads out of step", "1,1\n2\n3,1\n4,1\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture& f = fixture(c.lines, "\n");
    int status = -1;
    try {
      reade(a, aln, room, 1, 1, f.input, f.console, f.pool);
    } catch (const RunEnded& e) {
      status = e.status;
    }
    close_all();
    EXPECT_EQ(status, c.status);
  }
  // What the passing table left: the values by site, column and line, and
  // their logarithms, exactly as log_f gives them.
  Fixture& f = fixture("1,7\n2.5,7.0\n0.1,7e0 label\n4e3,7\n", "\n");
  reade(a, aln, room, 1, 1, f.input, f.console, f.pool);
  close_all();
  const float values[] = {1.0f, 2.5f, 0.1f, 4000.0f};
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(a[1][1][j], values[j - 1]) << "line " << j;
    EXPECT_EQ(a[1][2][j], 7.0f) << "line " << j;
    EXPECT_EQ(aln[1][1][j], log_f(values[j - 1])) << "line " << j;
  }
  EXPECT_EQ(aln[1][1][1], 0.0f);
}

// A value left empty would be analysed as a zero: the run ends at its line
// and item instead. Fields after the site identifier are never read.
TEST(Reade, EmptyValueEndsTheRunAtItsLineAndItem) {
  static MeasurementTable a;
  static MeasurementTable aln;
  static ReadRoom room;
  struct Case {
    const char* what;
    const char* lines;
    const char* where;  // the line and item the message names; nullptr: no end
  };
  const Case cases[] = {
      {"an empty field", "1,,5\n2,3,5\n", ", line 1, item 2"},
      {"a comma at the start", "1,2,5\n,3,5\n", ", line 2, item 1"},
      {"an empty site field", "1,2,5\n2,3,5\n4,3,,label\n", ", line 3, item 3"},
      {"a null repeat", "1,2,5\n2,3,5\n1*,3,5\n", ", line 3, item 1"},
      {"a slash before the site", "1,2/5\n", ", line 1, item 3"},
      {"an empty field before a word", "1,,abc\n", ", line 1, item 2"},
      {"empty fields and a slash after the site", "1,2,5,,/\n2,3,5,\n4,5,5/\n4,5,5,,x\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture& f = fixture(c.lines, "\n");
    int status = -1;
    std::string message;
    try {
      reade(a, aln, room, 1, 2, f.input, f.console, f.pool);
    } catch (const RunEnded& e) {
      status = e.status;
      message = e.message;
    }
    close_all();
    if (c.where == nullptr) {
      EXPECT_EQ(status, -1);
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, std::string("Error: empty value in file \"table\"") + c.where + "\r\n");
  }
}

}  // namespace
}  // namespace velmaro
