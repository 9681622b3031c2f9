// The value reader split at a middle line: the second half read ahead by a
// worker (or in place) gives exactly what the reading on one thread
// gives, values, line numbers, messages and floating-point flags alike, and
// is taken only where it cannot differ.
#include "input/reade.h"
#include "input/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

// The marks where data lines d... begin, in the order given.
LineMarks marks_at(const std::string& table, std::vector<long> lines) {
  LineMarks marks;
  for (const long d : lines) marks.at[marks.count++] = middle_at(table, d);
  return marks;
}

// The marks with mark k's offset moved by `bytes`: no longer a line start.
LineMarks moved(LineMarks marks, int k, int bytes) {
  marks.at[k].offset = static_cast<std::uint64_t>(static_cast<long long>(marks.at[k].offset) + bytes);
  return marks;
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

  Reading read(const std::string& table, int nsample, int ncol, const LineMarks& marks,
               int workers) {
    { std::ofstream(path_, std::ios::binary) << table; }
    static MeasurementTable a;
    static MeasurementTable aln;
    static ReadRoom room;
    static Console console;
    static TextIn input;
    // Values left from an earlier reading would hide one not made.
    // (The sites read, and the one after.)
    const std::size_t sites = sizeof a[0] * static_cast<std::size_t>(nsample + 2);
    std::memset(&a, 0xFF, sites);
    std::memset(&aln, 0xFF, sites);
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
      reade(a, aln, room, nsample, ncol, input, console, pool, &r.refusal, marks);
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
    const LineMarks middle = marks_at(c.table, {c.split});
    const Reading one = read(c.table, c.nsample, 2, LineMarks{}, 2);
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

// The table read in up to eight parts: the parts are taken only when they
// chain (this reader stands at the first mark, each part was read one whole
// line a read and ends at the next mark); any other reading is this
// thread's alone, with its values, messages and flags. Marks repeated, out
// of order, before the second data line or after the last are passed over.
TEST_F(ReadeSplit, PartsGiveTheReadingOfOneThreadForEveryWorkerCount) {
  const std::string clean = edited(8, {});
  const std::vector<long> four = {9, 17, 25};
  struct Case {
    const char* what;
    std::string table;
    std::vector<long> lines;  // the data lines marked
    int status;               // of the reading on one thread
    unsigned raised;          // flags it must raise
    bool taken;               // the parts' reading is used
    // The marks taken from another table (a file changed after its marks
    // were taken); or mark `moved` moved by `bytes`.
    const std::string* marked = nullptr;
    int moved = -1;
    int bytes = 0;
  };
  const Case cases[] = {
      {"three parts", clean, {9, 17}, -1, 0, true},
      {"four parts, CR LF lines", edited(8, {}, "\r\n"), {5, 13, 25}, -1, 0, true},
      {"eight parts, no line end after the last line", edited(8, {}, "\n", false), {5, 9, 13, 17, 21, 25, 29},
       -1, 0, true},
      {"a part of one line, and one of the last line", clean, {9, 10, 32}, -1, 0, true},
      {"marks repeated and out of order", clean, {9, 9, 17, 12, 17, 25}, -1, 0, true},
      {"marks at the first data line and after the last", clean, {1, 9, 33}, -1, 0, true},
      {"a flag in every part", edited(8, {{3, "1e-50,1,1"}, {11, "1e39,1,3"}, {20, "0,1,5"}, {27, "-2,1,7"}}),
       four, -1, fp_underflow | fp_overflow | fp_divbyzero | fp_invalid, true},
      {"a site check failure in the last part", edited(8, {{30, "1,2,9"}}), four, 3, 0, true},
      {"a mark inside a line", clean, four, -1, 0, false, nullptr, 1, 2},
      {"a mark at the line before its own", clean, four, -1, 0, false, nullptr, 2, -12},
      {"the file changed in the first part after it was marked", edited(8, {{3, "1.3,13e-1,1   "}}), four, -1, 0,
       false, &clean},
      {"the file changed in a middle part after it was marked", edited(8, {{11, "3.3,33e-1,3 x"}}), four, -1, 0,
       false, &clean},
      {"a read spanning two lines in a middle part puts the sites out of step",
       edited(8, {{22, "6.2"}, {23, "62e-1,6"}, {33, "8,8,8"}}), four, 3, 0, false},
      {"a short line at the end of a middle part", edited(8, {{16, "4.4"}, {33, "8,8,8"}}), four, 3, 0, false},
      {"an empty line at the start of the last part", edited(8, {{25, ""}, {33, "8,8,8"}}), four, 3, 0, false},
      {"a bad number in the last part", edited(8, {{30, "8.2,x,8"}}), four, 1, 0, false},
      {"an empty value in a middle part drops the overflow of the last",
       edited(8, {{14, "1,,4"}, {28, "1e39,1,7"}}), four, 1, 0, false},
      {"overflow in a middle part kept, then a bad number in the last",
       edited(8, {{12, "1e39,1,3"}, {29, "x,1,8"}}), four, 1, fp_overflow, false},
      {"a short line at the end meets the end of the file", edited(8, {{32, "8.4,84e-1"}}), four, 1, 0, false},
      {"a zero in the first part, then a bad number in the last: no logarithm's flag",
       edited(8, {{3, "0,1,1"}, {30, "8.2,x,8"}}), four, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading one = read(c.table, 8, 2, LineMarks{}, 1);
    EXPECT_EQ(one.status, c.status);
    EXPECT_EQ(one.flags & c.raised, c.raised);
    if (c.status == 1) {
      EXPECT_FALSE(one.message.empty());
    }
    LineMarks marks = marks_at(c.marked != nullptr ? *c.marked : c.table, c.lines);
    if (c.moved >= 0) marks = moved(marks, c.moved, c.bytes);
    // The data line the first part after this reader's begins with.
    long second = 0;
    for (const long d : c.lines)
      if (second == 0 && d >= 2) second = d;
    for (const int workers : {1, 2, 3, 4, 8}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      const Reading split = read(c.table, 8, 2, marks, workers);
      expect_same(split, one);
      // Where the parts were taken, this reader stopped where they began.
      if (split.status != 1) {
        EXPECT_EQ(split.line_after == second, c.taken) << split.line_after;
      }
    }
  }
}

// The first pass marks a large table for a reading in `parts` parts: the
// first lines that begin at or after evenly spaced bytes of the data lines,
// in parts of split_size / 2 bytes at least, at most eight parts, two at
// least; each line once.
TEST_F(ReadeSplit, FirstPassMarksEvenPartsForTheWorkers) {
  const std::string even = edited(100, {});
  const std::string one_long = "Cu,Pb,Site,\n" + std::string(5000, '1') + ",1,1\n1,1,1\n1,1,1\n1,1,1\n";
  const std::uint64_t size = even.size();
  struct Case {
    const char* what;
    const std::string* table;
    std::uint64_t split_size;
    int parts;  // asked for
    int made;   // the parts the marks make
  };
  const Case cases[] = {
      {"two parts", &even, 0, 2, 2},
      {"eight parts", &even, 0, 8, 8},
      {"more than eight asked for", &even, 0, 15, 8},
      {"one part: no mark", &even, 0, 1, 1},
      {"a table smaller than split_size: no mark", &even, size + 1, 8, 1},
      {"a table of split_size bytes: two parts", &even, size, 8, 2},
      {"parts of split_size / 2 bytes at least", &even, size / 2, 8, 3},
      {"one long line: one mark for every offset in it", &one_long, 0, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& t = *c.table;
    { std::ofstream(path_, std::ios::binary) << t; }
    static TextIn input;
    static Console console;
    static Header header;
    open_in_path(input, path_);
    open_discard_out(console.out);
    first_pass(input, header, console, c.split_size, c.parts);
    close_all();
    // The marks, worked out by hand: for every offset, the first line that
    // begins there or after it, once.
    const std::size_t first = t.find('\n') + 1;
    const std::size_t data = t.size() - first;
    std::vector<std::uint64_t> want;
    for (int k = 1; k < c.made; ++k) {
      std::size_t at = first + data * static_cast<std::size_t>(k) / static_cast<std::size_t>(c.made);
      while (at < t.size() && t[at - 1] != '\n') ++at;
      if (at < t.size() && (want.empty() || want.back() != at)) want.push_back(at);
    }
    ASSERT_EQ(header.marks.count, static_cast<int>(want.size()));
    for (int k = 0; k < header.marks.count; ++k) {
      const LineMark& m = header.marks.at[k];
      EXPECT_EQ(m.offset, want[static_cast<std::size_t>(k)]) << "mark " << k;
      EXPECT_EQ(m.line, 1 + std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(m.offset), '\n')) << "mark " << k;
    }
  }
}

}  // namespace
}  // namespace velmaro
