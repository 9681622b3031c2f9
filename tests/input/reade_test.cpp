// The value reader split at a middle line: the second half read ahead by a
// worker (or in place) gives exactly what the reading on one thread
// gives, values, line numbers, messages and floating-point flags alike, and
// is taken only where it cannot differ.
#include "input/reade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fail.h"
#include "platform/fpenv.h"
#include "platform/worker.h"
#include "switches.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// What one reading of a table left behind.
struct Reading {
  int status = -1;  // -1: reade returned
  std::string message;
  unsigned flags = 0;
  std::vector<std::uint32_t> values;  // a and aln of the sites, as bits
  Refusal refusal;
  long line_after = 0;  // the line the input stands in afterwards
};

// Four lines a site, ncol = 2: "v1,v2,site" with values that differ line by
// line; `eol` ends every line.
std::vector<std::string> clean_lines(int nsample) {
  std::vector<std::string> lines;
  for (int i = 1; i <= nsample; ++i)
    for (int j = 1; j <= 4; ++j)
      lines.push_back(std::to_string(i) + "." + std::to_string(j) + "," +
                      std::to_string(10 * i + j) + "e-1," + std::to_string(i));
  return lines;
}

std::string table_of(const std::vector<std::string>& lines, const char* eol = "\n",
                     bool last_eol = true) {
  std::string t = std::string("Cu,Pb,Site,") + eol;
  for (std::size_t k = 0; k < lines.size(); ++k)
    t += lines[k] + (k + 1 < lines.size() || last_eol ? eol : "");
  return t;
}

// The clean lines with some replaced: {data line (from 1), its text}.
std::string edited(int nsample, std::vector<std::pair<int, std::string>> edits,
                   const char* eol = "\n", bool last_eol = true) {
  std::vector<std::string> lines = clean_lines(nsample);
  for (const auto& e : edits) {
    if (static_cast<std::size_t>(e.first) > lines.size()) lines.resize(static_cast<std::size_t>(e.first));
    lines[static_cast<std::size_t>(e.first - 1)] = e.second;
  }
  return table_of(lines, eol, last_eol);
}

// Where data line d begins: after the header's and d - 1 data lines' LFs;
// the header is line 1.
LineMark middle_at(const std::string& table, long d) {
  std::size_t at = 0;
  for (long k = 0; k < d; ++k) at = table.find('\n', at) + 1;
  return {at, d + 1};
}

class ReadeSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmaro-reade-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    path_ = (dir_ / "t.csv").string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  Reading read(const std::string& table, int nsample, int ncol, const LineMark& middle,
               int workers) {
    { std::ofstream(path_, std::ios::binary) << table; }
    static MeasurementTable a;
    static MeasurementTable aln;
    static ReadRoom room;
    static Console console;
    static TextIn input;
    // Values left from an earlier reading would hide one not made.
    std::memset(&a, 0xFF, sizeof a);
    std::memset(&aln, 0xFF, sizeof aln);
    static const char enter[] = "\n";
    open_memory(console.in, "console", enter, 1);
    open_discard_out(console.out);
    open_in_path(input, path_);
    EXPECT_TRUE(skip_line(input));  // the header
    WorkerPool pool(workers);
    Reading r;
    fp_clear();
    testing::internal::CaptureStderr();
    std::string ended;  // the message of the run's end
    try {
      reade(a, aln, room, nsample, ncol, input, console, pool, &r.refusal, middle);
    } catch (const RunEnded& e) {
      r.status = e.status;
      ended = e.message;
    }
    r.flags = fp_flags();
    r.message = testing::internal::GetCapturedStderr() + ended;
    r.line_after = input.line;
    close_all();
    // A run that ended at a failed read leaves the values unfinished.
    if (r.status != 1)
      for (int i = 1; i <= nsample; ++i)
        for (int k = 1; k <= ncol + 1; ++k)
          for (int j = 1; j <= 4; ++j) {
            std::uint32_t bits;
            std::memcpy(&bits, &a[i][k][j], sizeof bits);
            r.values.push_back(bits);
            std::memcpy(&bits, &aln[i][k][j], sizeof bits);
            r.values.push_back(bits);
          }
    return r;
  }

  fs::path dir_;
  std::string path_;
};

void expect_same(const Reading& got, const Reading& one) {
  EXPECT_EQ(got.status, one.status);
  EXPECT_EQ(got.message, one.message);
  EXPECT_EQ(got.flags, one.flags);
  EXPECT_EQ(got.values, one.values);
  EXPECT_EQ(got.refusal.check, one.refusal.check);
  EXPECT_EQ(got.refusal.site, one.refusal.site);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(got.refusal.lines[j], one.refusal.lines[j]) << "line " << j + 1;
}

TEST_F(ReadeSplit, GivesTheValuesLinesMessagesAndFlagsOfOneThread) {
  struct Case {
    const char* what;
    std::string table;
    int nsample;
    long split;         // the data line the second half begins with
    int status;         // of the reading on one thread
    const char* where;  // what its message names; nullptr: no message
    unsigned raised;    // flags it must raise
    bool taken;         // the second half's reading is used
  };
  const Case cases[] = {
      {"LF lines, split inside a site", edited(4, {}), 4, 7, -1, nullptr, 0, true},
      {"CR LF lines, split at a site", edited(4, {}, "\r\n"), 4, 9, -1, nullptr, 0, true},
      {"no line end after the last line", edited(4, {}, "\r\n", false), 4, 9, -1, nullptr, 0, true},
      {"the split at the last line", edited(4, {}), 4, 16, -1, nullptr, 0, true},
      {"repeats, a slash after the last value, fields after the site",
       edited(4, {{10, "2*4.5,3 label"}, {11, "1,2,3/"}, {12, "1,2,3,,x,/"}}), 4, 9, -1, nullptr, 0, true},
      {"overflow and underflow in the second half", edited(4, {{12, "1e39,1e-50,3"}}), 4, 9, -1,
       nullptr, fp_overflow | fp_underflow, true},
      {"a zero and a value below zero in the second half: log flags",
       edited(4, {{12, "0,-2,3"}}), 4, 9, -1, nullptr, fp_divbyzero | fp_invalid, true},
      {"a site check failure in the second half", edited(4, {{15, "1,2,7"}}), 4, 9, 3, nullptr, 0,
       true},
      {"an empty value in the second half", edited(4, {{11, "1,,3"}}), 4, 9, 1,
       "Error: empty value in file", 0, false},
      {"a null repeat in the second half", edited(4, {{14, "1*,2,4"}}), 4, 9, 1,
       ", line 15, item 1\r\n", 0, false},
      {"a bad number in the second half", edited(4, {{13, "4.1,4x2,4"}}), 4, 9, 1,
       ", line 14, item 2: \"4x2\"\r\n", 0, false},
      {"overflow in the second half is dropped when the first fails",
       edited(4, {{3, "1,abc,1"}, {12, "1e39,1,3"}}), 4, 9, 1, ", line 4, item 2", 0, false},
      {"overflow kept, then a bad number, both in the second half",
       edited(4, {{10, "1e39,1,3"}, {13, "x,1,4"}}), 4, 9, 1, ", line 14, item 1", fp_overflow,
       false},
      {"a read spanning two lines in the second half",
       edited(4, {{11, "3.3,33e-1"}, {12, "3"}, {13, "3.4,34e-1,3"}, {14, "4.1,41e-1,4"},
                  {15, "4.2,42e-1,4"}, {16, "4.3,43e-1,4"}, {17, "4.4,44e-1,4"}}),
       4, 9, -1, nullptr, 0, false},
      {"a spanning read puts the sites out of step: real line numbers",
       edited(4, {{10, "3.2"}, {11, "32e-1,3"}, {17, "4,4,4"}}), 4, 9, 3, nullptr, 0, false},
      {"the line before the split is short", edited(4, {{8, "2.4"}, {17, "4,4,4"}}), 4, 9, 3,
       nullptr, 0, false},
      {"the line at the split is short", edited(4, {{9, "3.1,31e-1"}, {17, "4,4,4"}}), 4, 9, 3,
       nullptr, 0, false},
      {"an empty line at the split", edited(4, {{9, ""}, {17, "3,4,3"}}), 4, 9, 3, nullptr, 0,
       false},
      {"a short line at the end meets the end of the file", edited(4, {{16, "4.4,44e-1"}}), 4, 9, 1,
       "Error: unexpected end of file", 0, false},
      {"a CR alone inside a line of the second half", edited(4, {{10, "3.2,32e-1,3\r\r"}}), 4, 9, 1,
       ", line 11, item 3: \"3\\x0D\"", 0, false},
      {"no split before the second data line", edited(4, {}), 4, 1, -1, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LineMark middle = middle_at(c.table, c.split);
    const Reading one = read(c.table, c.nsample, 2, LineMark{}, 2);
    EXPECT_EQ(one.status, c.status);
    if (c.where != nullptr) {
      EXPECT_NE(one.message.find(c.where), std::string::npos) << one.message;
    }
    EXPECT_EQ(one.flags & c.raised, c.raised);
    for (const int workers : {2, 1}) {
      SCOPED_TRACE(workers == 1 ? "in place" : "on a worker");
      const Reading split = read(c.table, c.nsample, 2, middle, workers);
      expect_same(split, one);
      // Where the second half was taken, this reader stopped before it.
      if (split.status != 1) {
        EXPECT_EQ(split.line_after == c.split, c.taken);
      }
    }
  }
}

}  // namespace
}  // namespace velmaro
