#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fail.h"
#include "switches.h"

namespace velmaro {
namespace {

// The lines that get() shows for a text, each ended by "|", and "$" at the
// end of the file.
std::string lines_of(const std::string& text) {
  static TextIn in;
  open_memory(in, "memory", text.data(), text.size());
  std::string seen;
  for (;;) {
    const int c = get(in);
    if (c == k_eof) return seen + "$";
    seen += c == k_eol ? '|' : static_cast<char>(c);
  }
}

TEST(TextIn, LineEndsAndLastLines) {
  struct Case {
    const char* text;
    const char* lines;
  };
  const Case cases[] = {
      {"", "$"},                       // no line at all
      {"\n", "|$"},                    // one empty line
      {"abc", "abc|$"},                // a last line without a line end counts
      {"abc\n", "abc|$"},              // a final line end begins no further line
      {"abc\n\n", "abc||$"},           // but an empty line there does
      {"a\r\nb\r\n", "a|b|$"},         // the CR of CR LF is not part of the line
      {"a\rb\n", "a\rb|$"},            // a lone CR is an ordinary character
      {"a\r", "a\r|$"},                // even at the very end
      {"\r\n\r\n", "||$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines_of(std::string(c.text)), c.lines);
  }
}

// A line is taken only when it holds exactly the text, with any of the line
// ends a read would see; otherwise nothing is taken and a read sees the line
// as before.
TEST(TextIn, TakeLineIfTakesOnlyTheExactLine) {
  struct Case {
    const char* text;
    bool taken;
    const char* rest;  // what get() shows after, as lines_of writes it
  };
  const Case cases[] = {
      {"1 2\r\nx", true, "x|$"},
      {"1 2\nx", true, "x|$"},      // LF alone
      {"1 2", true, "$"},            // a last line without a line end
      {"1 2\r\n", true, "$"},
      {"1 2 \r\nx", false, "1 2 |x|$"},  // a blank more
      {"1 3\r\nx", false, "1 3|x|$"},
      {"1 2\rx\n", false, "1 2\rx|$"},  // a lone CR belongs to the line
      {"1 2\r", false, "1 2\r|$"},
      {"1 ", false, "1 |$"},            // the file ends within the text
      {"", false, "$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    static TextIn in;
    const std::string text = c.text;
    open_memory(in, "memory", text.data(), text.size());
    EXPECT_EQ(take_line_if(in, "1 2", 3), c.taken);
    EXPECT_EQ(in.line, c.taken ? 1 : 0);
    std::string seen;
    for (int ch; (ch = get(in)) != k_eof;) seen += ch == k_eol ? '|' : static_cast<char>(ch);
    EXPECT_EQ(seen + "$", c.rest);
  }
  // Not within a line already begun.
  TextIn in;
  const std::string text = "a1 2\n";
  open_memory(in, "memory", text.data(), text.size());
  EXPECT_EQ(get(in), 'a');
  EXPECT_FALSE(take_line_if(in, "1 2", 3));
  EXPECT_EQ(get(in), '1');
}

TEST(TextIn, ReadTextPadsAndPassesOverTheRest) {
  const std::string text = "Cu\nA_very_long_name_here\n\nx";
  TextIn in;
  open_memory(in, "memory", text.data(), text.size());
  char field[8];
  ASSERT_TRUE(read_text(in, field, 8));
  EXPECT_EQ(std::string(field, 8), "Cu      ");
  ASSERT_TRUE(read_text(in, field, 8));
  EXPECT_EQ(std::string(field, 8), "A_very_l");
  ASSERT_TRUE(read_text(in, field, 8));
  EXPECT_EQ(std::string(field, 8), "        ");
  ASSERT_TRUE(read_text(in, field, 1));
  EXPECT_EQ(field[0], 'x');
  EXPECT_FALSE(read_text(in, field, 1));
  EXPECT_EQ(in.line, 4);
}

TEST(TextIn, CountLinesFollowsTheLineRules) {
  struct Case {
    std::string text;
    long lines;
  };
  const Case cases[] = {
      {"h\n", 0},
      {"h\n1\n2\n3\n4\n", 4},
      {"h\n1\n2\n3\n4", 4},        // last line without a line end
      {"h\n1\n2\n3\n4\n\n", 5},    // an empty line at the end counts
      {"h\n\n\n\n\n", 4},          // empty lines count
      {"h\r\n1\r\n2\r\n", 2},
      {"h\n" + std::string(200000, 'x'), 1},  // a line longer than the buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    TextIn in;
    open_memory(in, "memory", c.text.data(), c.text.size());
    ASSERT_TRUE(skip_line(in));
    EXPECT_EQ(count_lines(in), c.lines);
  }
}

// A scratch folder for the file tests, with run files of their own in use;
// the run's ends become exceptions.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() /
           ("velmaro-files-" + test + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    namespace fs = std::filesystem;
    close_all();
    fs::current_path(fs::temp_directory_path());
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  static std::string content(const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void write(const char* name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  // The status of the run's end that `body` leads to, or -1 when it returns.
  // With `message`, the message of that end there.
  template <class Body>
  static int end_status(Body body, std::string* message = nullptr) {
    try {
      body();
    } catch (const RunEnded& e) {
      if (message != nullptr) *message = e.message;
      return e.status;
    }
    return -1;
  }
  std::filesystem::path dir_;
  RunFiles files_;
  FilesInUse in_use_{files_};
};

// The mark of count_lines: the first line that begins at the byte `from` or
// after it, with the number and offset a reader would give it; the count
// itself is count_lines' own. Offsets counted by hand from the texts.
TEST_F(FilesTest, CountLinesMarksTheFirstLineBeginningFromAByte) {
  const std::string long_line = "h\n" + std::string(200000, 'x') + "\ny\n";
  struct Case {
    const char* what;
    std::string text;
    bool skip_header;
    std::uint64_t from;
    long lines;
    long mark_line;  // 0: no mark
    std::uint64_t mark_offset;
  };
  const Case cases[] = {
      {"from the first byte",            "a\nbb\ncc\n",     false, 0,      3, 1, 0},
      {"from inside a line",             "a\nbb\ncc\n",     false, 1,      3, 2, 2},
      {"from a line start",              "a\nbb\ncc\n",     false, 5,      3, 3, 5},
      {"no line begins after the last",  "a\nbb\ncc\n",     false, 6,      3, 0, 0},
      {"a last line without a line end", "a\nbb\ncc",       false, 3,      3, 3, 5},
      {"CR LF lines",                    "a\r\nbb\r\ncc\r\n", false, 4,      3, 3, 7},
      {"after a header",                 "h\n1\n2\n3\n4\n",  true,  5,      4, 4, 6},
      {"across refills",                 long_line,          true,  100,    2, 3, 200003},
      {"nowhere",                        "a\nbb\n",         false, ~std::uint64_t{0}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("t.csv", c.text);
    static TextIn in;
    open_in(in, "t.csv");
    if (c.skip_header) {
      ASSERT_TRUE(skip_line(in));
    }
    const long before = in.line;
    LineMarks marks;
    EXPECT_EQ(count_lines(in, &c.from, 1, marks), c.lines);
    EXPECT_EQ(in.line, before + c.lines);
    EXPECT_EQ(marks.count > 0 ? marks.at[0].line : 0, c.mark_line);
    if (c.mark_line != 0) {
      EXPECT_EQ(marks.at[0].offset, c.mark_offset);
    }
    close_in(in);
  }
  // A memory source has no offsets: it is counted, and nothing is marked.
  static TextIn memory;
  const std::string text = "a\nbb\n";
  open_memory(memory, "memory", text.data(), text.size());
  const std::uint64_t first = 0;
  LineMarks marks;
  EXPECT_EQ(count_lines(memory, &first, 1, marks), 2);
  EXPECT_EQ(marks.count, 0);
}

// count_lines with several offsets: for each, the first line that begins
// there or after it; a line marked for an earlier offset is marked once, and
// no mark stands after the last line. Lines of "a\nbb\ncc\nd\n" at bytes 0,
// 2, 5 and 8.
TEST_F(FilesTest, CountLinesMarksALineForEveryOffsetOnce) {
  const std::string text = "a\nbb\ncc\nd\n";
  const std::string long_line = "h\n" + std::string(200000, 'x') + "\ny\nz\n";
  struct Case {
    const char* what;
    const std::string* text;
    std::vector<std::uint64_t> from;
    std::vector<LineMark> marks;
  };
  const Case cases[] = {
      {"every line", &text, {0, 2, 5, 8}, {{0, 1}, {2, 2}, {5, 3}, {8, 4}}},
      {"two offsets in one line: one mark", &text, {1, 2, 3}, {{2, 2}, {5, 3}}},
      {"the last offsets after the last line start", &text, {6, 9, 10}, {{8, 4}}},
      {"none beyond the end", &text, {10, 11}, {}},
      {"no offsets", &text, {}, {}},
      {"seven offsets across refills, six in one line", &long_line, {3, 10, 1000, 70000, 140000, 200002, 200004},
       {{200003, 3}, {200005, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("t.csv", *c.text);
    static TextIn in;
    open_in(in, "t.csv");
    LineMarks marks;
    marks.count = 5;  // left from before: made anew
    EXPECT_EQ(count_lines(in, c.from.data(), static_cast<int>(c.from.size()), marks),
              std::count(c.text->begin(), c.text->end(), '\n'));
    ASSERT_EQ(marks.count, static_cast<int>(c.marks.size()));
    for (int k = 0; k < marks.count; ++k) {
      EXPECT_EQ(marks.at[k].offset, c.marks[static_cast<std::size_t>(k)].offset) << "mark " << k;
      EXPECT_EQ(marks.at[k].line, c.marks[static_cast<std::size_t>(k)].line) << "mark " << k;
    }
    close_in(in);
  }
  // A memory source has no offsets: nothing is marked.
  static TextIn memory;
  open_memory(memory, "memory", text.data(), text.size());
  const std::uint64_t from[] = {0, 4};
  LineMarks marks;
  EXPECT_EQ(count_lines(memory, from, 2, marks), 4);
  EXPECT_EQ(marks.count, 0);
}

// A second reader placed at a marked line reads on from there, numbering
// the lines as the first would, while the first keeps its own place.
TEST_F(FilesTest, SecondReaderReadsFromTheMarkWithAPlaceOfItsOwn) {
  std::string text = "header\r\n";
  for (int k = 1; k <= 3000; ++k) text += "line " + std::to_string(k) + "\r\n";
  write("t.csv", text);
  static TextIn in;
  static TextIn second;
  open_in(in, "t.csv");
  ASSERT_TRUE(skip_line(in));
  const std::uint64_t middle = text.size() / 2;
  LineMarks marks;
  ASSERT_EQ(count_lines(in, &middle, 1, marks), 3000);
  ASSERT_EQ(marks.count, 1);
  const LineMark mark = marks.at[0];
  ASSERT_NE(mark.line, 0);
  EXPECT_EQ(offset_of(in), static_cast<long long>(text.size()));
  const std::string at_mark = "line " + std::to_string(mark.line - 1) + "\r\n";
  EXPECT_EQ(text.compare(static_cast<std::size_t>(mark.offset), at_mark.size(), at_mark), 0);

  rewind_in(in);
  ASSERT_TRUE(open_again_at(second, in, mark));
  EXPECT_EQ(second.line, mark.line - 1);
  char field[12];
  ASSERT_TRUE(read_text(in, field, 12));        // the first reader's header
  ASSERT_TRUE(read_text(second, field, 12));    // the second's marked line
  std::string expected = "line " + std::to_string(mark.line - 1);
  expected.resize(12, ' ');
  EXPECT_EQ(std::string(field, 12), expected);
  EXPECT_EQ(second.line, mark.line);
  ASSERT_TRUE(read_text(in, field, 12));
  EXPECT_EQ(std::string(field, 12), "line 1      ");
  EXPECT_EQ(in.line, 2);
  EXPECT_EQ(offset_of(in), 16);  // "header\r\nline 1\r\n"
  EXPECT_EQ(count_lines(second), 3001 - mark.line);
  close_in(second);

  // Neither a memory source nor a missing mark gives a second reader.
  static TextIn memory;
  open_memory(memory, "memory", text.data(), text.size());
  EXPECT_FALSE(open_again_at(second, memory, mark));
  EXPECT_EQ(offset_of(memory), -1);
  EXPECT_FALSE(open_again_at(second, in, LineMark{}));
}

TEST_F(FilesTest, FileKeepsItsContentUntilTheFirstLine) {
  write("old.txt", "an earlier report\r\n");
  static TextOut out;
  open_out(out, "old.txt");
  close_out(out);
  EXPECT_EQ(content("old.txt"), "an earlier report\r\n");

  open_out(out, "old.txt");
  put(out, "new", 3);
  end_line(out);
  close_out(out);
  EXPECT_EQ(content("old.txt"), "new\r\n");
}

TEST_F(FilesTest, InputThatCannotBeReadEndsTheRunAndCreatesNothing) {
  std::filesystem::create_directory("folder.csv");
  static TextIn in;
  for (const char* name : {"missing.csv", "folder.csv", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(end_status([&] { open_in(in, name); }), 1);
  }
  EXPECT_FALSE(std::filesystem::exists("missing.csv"));
  EXPECT_TRUE(std::filesystem::is_directory("folder.csv"));
}

TEST_F(FilesTest, ByteOrderMarkIsPassedOverOnlyAtTheStart) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string first_line;
  };
  const Case cases[] = {
      {"a mark before the header", "\xEF\xBB\xBF" "Cu,Site,\r\n1,1\r\n", "Cu,Site,"},
      {"no mark", "Cu,Site,\r\n", "Cu,Site,"},
      {"a mark alone", "\xEF\xBB\xBF", ""},
      {"two bytes of a mark", "\xEF\xBB" "x\r\n", "\xEF\xBB" "x"},
      {"a second mark stays", "\xEF\xBB\xBF\xEF\xBB\xBF" "x\n", "\xEF\xBB\xBF" "x"},
  };
  static TextIn in;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("t.csv", c.bytes);
    open_in(in, "t.csv");
    for (int pass = 0; pass < 2; ++pass) {
      rewind_in(in);
      skip_byte_order_mark(in);
      char line[12];
      if (c.first_line.empty()) {
        EXPECT_FALSE(read_text(in, line, sizeof line));
      } else {
        ASSERT_TRUE(read_text(in, line, sizeof line));
        EXPECT_EQ(std::string(line, c.first_line.size()), c.first_line);
        EXPECT_EQ(in.line, 1);
      }
    }
    close_in(in);
  }
}

TEST_F(FilesTest, TextInputTellsWhetherMoreThanItsWidthWasGiven) {
  struct Case {
    const char* line;
    bool longer;
  };
  const Case cases[] = {
      {"abcd", false}, {"abc", false}, {"abcd   ", false}, {"abcde", true}, {"abcd  x", true},
  };
  static TextIn in;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string bytes = std::string(c.line) + "\r\nnext\r\n";
    open_memory(in, "answers", bytes.data(), bytes.size());
    char out[4];
    bool longer = !c.longer;
    ASSERT_TRUE(read_text(in, out, 4, &longer));
    EXPECT_EQ(longer, c.longer);
    ASSERT_TRUE(read_text(in, out, 4));
    EXPECT_EQ(std::string(out, 4), "next");
  }
}

TEST_F(FilesTest, RefusedOpensEndTheRunWithStatusOne) {
  write("table.csv", "Cu,Site,\r\n");
#ifndef _WIN32
  std::filesystem::create_symlink("table.csv", "CuX.TXT");
#endif
  std::filesystem::create_directory("FILETP.CTL");
  static TextIn in;
  static TextOut out;
  static TextOut second;
  // Every refusal ends the run, which closes the input table: open it anew.
  const auto open_table = [this] {
    open_in(in, "table.csv");
    mark_input_table(files_, in);
  };

  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"the input table itself", "table.csv"},
#ifdef _WIN32
      {"the input table, spelt in other letter case", "TABLE.CSV"},
#else
      {"a link to the input table", "CuX.TXT"},
#endif
      {"a folder", "FILETP.CTL"},
      {"an empty name", ""},
      {"a name with a NUL byte", std::string("t\0x", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_table();
    EXPECT_EQ(end_status([&] { open_out(out, c.name); }), 1);
  }
  // The input table stays refused after it is closed.
  open_table();
  close_in(in);
  EXPECT_EQ(end_status([&] { open_out(out, "table.csv"); }), 1);
  EXPECT_EQ(content("table.csv"), "Cu,Site,\r\n");
  // A file open for writing cannot be opened for writing again (on Windows
  // whatever the letter case of its name).
  open_out(out, "resultsX.txt");
  EXPECT_EQ(end_status([&] { open_out(second, "resultsX.txt"); }), 1);
#ifdef _WIN32
  open_out(out, "resultsX.txt");
  EXPECT_EQ(end_status([&] { open_out(second, "ResultsX.TXT"); }), 1);
#endif
  // Nothing was created under the name cut at the NUL byte.
  EXPECT_FALSE(std::filesystem::exists("t"));
}

TEST_F(FilesTest, LinesEndWithCrLfAndLongOutputIsKept) {
  static TextOut out;
  open_out(out, "out.txt");
  const std::string line(1000, 'v');
  for (int k = 0; k < 200; ++k) {
    put(out, line.data(), line.size());
    end_line(out);
  }
  close_out(out);
  const std::string written = content("out.txt");
  ASSERT_EQ(written.size(), 200u * 1002u);
  EXPECT_EQ(written.substr(1000, 2), "\r\n");
  EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

// put_through gives a file the bytes put gives it, whether they fit the
// buffer's room (buffered) or not (written after the buffered bytes,
// straight from the caller's text), over an earlier file's content, with
// lines before and after; and a file that does not take them ends the run.
TEST_F(FilesTest, PutThroughWritesWhatPutWrites) {
  struct Case {
    std::size_t before;  // bytes put first
    std::size_t block;   // bytes put through
  };
  const std::size_t room = out_buffer_size;
  const Case cases[] = {{0, 0},          {0, 10},           {0, room},       {0, room + 1},
                        {room - 6, 6},   {room - 6, 7},     {1000, 200000},  {room, 1},
                        {3 * room, room}, {5, 3 * room + 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " before, " << c.block << " through");
    write("through.txt", std::string(500000, 'o'));
    std::string want;
    for (std::size_t k = 0; k < c.before; ++k) want += static_cast<char>('a' + k % 26);
    std::string block;
    for (std::size_t k = 0; k < c.block; ++k) block += static_cast<char>('0' + k % 10);
    static TextOut out;
    open_out(out, "through.txt");
    put(out, want.data(), want.size());
    put_through(out, block.data(), block.size());
    put(out, "after", 5);
    end_line(out);
    close_out(out);
    EXPECT_EQ(content("through.txt"), want + block + "after\r\n");
  }
#if defined(__linux__)
  // A file held at 100000 bytes (the limit of the files a process may
  // write): the write beyond it fails, the run ends, and the bytes before
  // the limit stay.
  static TextOut out;
  static TextOut quiet;
  std::string message;
  const std::string big(3 * room, 'x');
  int status = 0;
  int quiet_status = 0;
  int err = 0;
  {
    const FileLimit held(100000);
    ASSERT_TRUE(held.set());
    status = end_status(
        [&] {
          open_out(out, "held.txt");
          put(out, "first", 5);
          put_through(out, big.data(), big.size());
        },
        &message);
    // On a thread that may not end the run: the error number, and the file
    // takes nothing more, without a second failure.
    quiet_status = end_status([&] {
      open_out(quiet, "quiet.txt");
      put(quiet, "first", 5);
      err = put_through_quietly(quiet, big.data(), big.size());
      put(quiet, "more", 4);
      end_line(quiet);
      close_out(quiet);
    });
  }
  close_all();
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("held.txt"), std::string::npos) << message;
  EXPECT_EQ(content("held.txt"), "first" + big.substr(0, 100000 - 5));
  EXPECT_EQ(quiet_status, -1);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(content("quiet.txt"), "first" + big.substr(0, 100000 - 5));
#endif
}

// Sixteen files may be open for reading and sixteen for writing at once. A
// seventeenth would be left out of the checks before writing and the flush
// at the end: that is a fault of the program, which ends the run with an
// internal error naming it (status 1) instead. Once closed, they may be
// opened again.
TEST_F(FilesTest, ASeventeenthOpenFileEndsTheRun) {
  write("in.txt", "x\n");
  const std::unique_ptr<TextIn[]> ins(new TextIn[17]);
  const std::unique_ptr<TextOut[]> outs(new TextOut[17]);
  const auto name = [](int k) { return "out" + std::to_string(k) + ".txt"; };
  const struct {
    const char* what;
    std::function<void(int)> open;
    const char* seventeenth;
  } cases[] = {
      {"reading", [&](int k) { open_in(ins[k], "in.txt"); }, "\"in.txt\""},
      {"writing", [&](int k) { open_out(outs[k], name(k)); }, "\"out16.txt\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 16; ++k) c.open(k);
    std::string said;
    const int status = end_status([&] { c.open(16); }, &said);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("internal error: more than 16 files are open at once"), std::string::npos) << said;
    EXPECT_NE(said.find(c.seventeenth), std::string::npos) << said;
    // The run's end closed them all: a file is taken again.
    EXPECT_EQ(end_status([&] { c.open(16); }), -1);
    close_all();
  }
}

TEST_F(FilesTest, OutputFolderHoldsFilesOpenedByRelativeNames) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(make_folder("lead-results/deeper"));
  set_output_folder(files_, "lead-results/deeper");
  static TextOut out;
  static TextIn in;
  // Written there, and read back from there, by the same relative name.
  open_out(out, "ANOV.TXT");
  put(out, "Cu", 2);
  end_line(out);
  close_out(out);
  EXPECT_EQ(content("lead-results/deeper/ANOV.TXT"), "Cu\r\n");
  EXPECT_FALSE(fs::exists("ANOV.TXT"));
  open_in(in, "ANOV.TXT");
  char field[2];
  ASSERT_TRUE(read_text(in, field, 2));
  EXPECT_EQ(std::string(field, 2), "Cu");
  close_in(in);
  // A folder given with its separator: no second one.
  set_output_folder(files_, "lead-results/");
  open_out(out, "resultsX.txt");
  close_out(out);
  EXPECT_TRUE(fs::exists("lead-results/resultsX.txt"));
  // A name that is not relative keeps its place (a short one: names are
  // kept to name_capacity characters).
  const fs::path beside = fs::temp_directory_path() /
                          ("velmaro-" + std::to_string(std::random_device{}() % 100000) + ".txt");
  open_out(out, beside.string());
  put(out, "x", 1);
  end_line(out);
  close_out(out);
  EXPECT_EQ(content(beside.string().c_str()), "x\r\n");
  fs::remove(beside);
  // An empty name still fails, as without a folder.
  EXPECT_EQ(end_status([&] { open_out(out, ""); }), 1);
  // No folder: the working folder again.
  set_output_folder(files_, {});
  open_out(out, "resultsX.txt");
  close_out(out);
  EXPECT_TRUE(fs::exists("resultsX.txt"));
}

// The folder and the input table are those of the run's files in use: a
// second run's files, put in use inside the first's, place files in their
// own folder and refuse only their own input table, and the first's are in
// use again after.
TEST_F(FilesTest, RunFilesInUseDecideTheFolderAndTheInputTable) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(make_folder("first"));
  ASSERT_TRUE(make_folder("second"));
  write("table.csv", "Cu,Site,\r\n");
  static TextIn in;
  static TextOut out;
  set_output_folder(files_, "first");
  open_in_path(in, "table.csv");
  mark_input_table(files_, in);
  close_in(in);
  {
    RunFiles other;
    const FilesInUse in_use(other);
    set_output_folder(other, "second");
    open_out(out, "resultsX.txt");
    close_out(out);
    // Not this run's input table: taken for writing (in the second folder).
    open_out(out, "table.csv");
    close_out(out);
  }
  EXPECT_TRUE(fs::exists("second/resultsX.txt"));
  EXPECT_TRUE(fs::exists("second/table.csv"));
  EXPECT_FALSE(fs::exists("first/resultsX.txt"));
  open_out(out, "resultsX.txt");
  close_out(out);
  EXPECT_TRUE(fs::exists("first/resultsX.txt"));
  // The first run's input table, in the working folder again.
  set_output_folder(files_, {});
  std::string said;
  EXPECT_EQ(end_status([&] { open_out(out, "table.csv"); }, &said), 1);
  EXPECT_NE(said.find("it is the input table"), std::string::npos) << said;
  EXPECT_EQ(content("table.csv"), "Cu,Site,\r\n");
}

TEST_F(FilesTest, InputTableByUtf8PathIsRefusedForWritingInTheFolder) {
  namespace fs = std::filesystem;
  const std::string folder = "Tabellen-K\xC3\xB6ln";  // UTF-8
  ASSERT_TRUE(make_folder(folder));
  EXPECT_TRUE(fs::is_directory(fs::u8path(folder)));
  std::ofstream(fs::u8path(folder + "/table.csv"), std::ios::binary) << "Cu,Site,\r\n";
  static TextIn in;
  static TextOut out;
  open_in_path(in, folder + "/table.csv");
  mark_input_table(files_, in);
  EXPECT_EQ(name_of(in), folder + "/table.csv");
  char field[8];
  ASSERT_TRUE(read_text(in, field, 8));
  EXPECT_EQ(std::string(field, 8), "Cu,Site,");
  // The same file reached through the output folder is the input table.
  set_output_folder(files_, folder);
  EXPECT_EQ(end_status([&] { open_out(out, "table.csv"); }), 1);
  std::ifstream f(fs::u8path(folder + "/table.csv"), std::ios::binary);
  std::stringstream kept;
  kept << f.rdbuf();
  EXPECT_EQ(kept.str(), "Cu,Site,\r\n");
}

TEST_F(FilesTest, InputTableByPathIsNeverCreated) {
  static TextIn in;
  EXPECT_EQ(end_status([&] { open_in_path(in, "missing.csv"); }), 1);
  EXPECT_FALSE(std::filesystem::exists("missing.csv"));
  EXPECT_EQ(end_status([&] { open_in_path(in, std::string("t\0x", 3)); }), 1);
}

TEST_F(FilesTest, MakeFolderMakesParentsAndRefusesWhatIsNoFolder) {
  namespace fs = std::filesystem;
  write("file.txt", "x");
  struct Case {
    std::string folder;
    bool made;
  };
  const Case cases[] = {
      {"out",                   true},   // missing
      {"out",                   true},   // there already
      {"a/b/c",                 true},   // with its parents
      {"a/b/c/",                true},   // with a separator at its end
      {"file.txt",              false},  // a file
      {"file.txt/sub",          false},  // below a file
      {"",                      false},
      {std::string("n\0x", 3),  false},  // a NUL byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(make_folder(c.folder), c.made);
  }
  EXPECT_TRUE(fs::is_directory("a/b/c"));
  EXPECT_FALSE(fs::exists("n"));
}

}  // namespace
}  // namespace velmaro
