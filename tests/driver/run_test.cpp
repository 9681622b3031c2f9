// A whole run in-process: the work handed to the workers (values formatted
// and read ahead, variables analysed) gives the same files and the same
// floating-point flags as the same work done in place.
#include "driver/run.h"
#include "driver/variable_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "input/table.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/fpenv.h"
#include "platform/worker.h"
#include "switches.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

Run run_data;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Five variables (or `variables`) over 30 sites (or `sites`), with a zero
// (a logarithm of minus infinity: divide-by-zero) and a value below zero
// (invalid) in the later variables, so that the flags are raised while the
// next variable is read ahead.
std::string table(int variables = 5, int sites = 30) {
  std::string t = variables == 5 ? "Cu,Pb,Zn,As,Ni," : "";
  for (int v = 0; v < variables && variables != 5; ++v) t += "V" + std::to_string(v + 1) + ",";
  t += "Site,Label\r\n";
  for (int site = 1; site <= sites; ++site)
    for (int k = 0; k < 4; ++k) {
      for (int v = 0; v < variables; ++v) {
        const int value = 100 * (v + 1) + 7 * site + (k * 13 + site * v) % 11;
        if (v % 5 == 3 && site == 17 && k == 2) t += "0,";
        else if (v % 5 == 4 && site == 5 && k == 1) t += "-3.5,";
        else t += std::to_string(value) + "." + std::to_string((site + k) % 10) + ",";
      }
      t += std::to_string(site) + ",S" + std::to_string(site) + "\r\n";
    }
  return t;
}

struct Outcome {
  int status = -1;
  unsigned flags = 0;
  std::map<std::string, std::string> files;
  std::string out;  // standard output and error, when captured
  std::string err;
  int threads = 0;  // the pool's threads besides the caller's
};

Outcome run_in(const fs::path& folder, int workers, const std::string& t = table(),
               bool capture = false, std::uintmax_t file_limit = 0) {
  fs::create_directories(folder);
  { std::ofstream(folder / "t.csv", std::ios::binary) << t; }
  const fs::path home = fs::current_path();
  fs::current_path(folder);
  static const char answers[] = "t.csv\n2\n95\n\n";
  run_data.console_source = {answers, sizeof answers - 1};
  const Workers threads(run_data.pool, workers);
  Outcome o;
  o.threads = run_data.pool.threads();
  if (capture) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  fp_clear();
  {
    const FileLimit limit(file_limit);
    o.status = run(run_data);
  }
  o.flags = fp_flags();
  if (capture) {
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
  }
  close_all();
  run_data.console_source = {};
  fs::current_path(home);
  for (const auto& entry : fs::directory_iterator(folder))
    o.files[entry.path().filename().string()] = read_file(entry.path());
  return o;
}

// Five variables (two groups of the variable loop) and 23 (six groups, the
// last of three), on workers enough for one analyst, two (4 workers), three
// (6) and four (8) groups analysed at once.
TEST(Run, EveryWorkerCountGivesTheBytesAndFlagsOfTheRunInPlace) {
  const fs::path base = fs::temp_directory_path() / ("velmaro-run-test-" + std::to_string(std::random_device{}()));
  for (const int variables : {5, 23}) {
    SCOPED_TRACE(testing::Message() << variables << " variables");
    fs::remove_all(base);
    const std::string t = table(variables);
    const Outcome in_place = run_in(base / "in-place", 1, t);
    ASSERT_EQ(in_place.status, 0);
    EXPECT_NE(in_place.flags & fp_divbyzero, 0u);
    EXPECT_NE(in_place.flags & fp_invalid, 0u);
    // The table, 3 work files, resultsX.txt, 2 a variable.
    ASSERT_EQ(in_place.files.size(), 5u + 2u * static_cast<std::size_t>(variables));
    for (const int workers : {2, 3, 4, 6, 8}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      const Outcome threaded = run_in(base / ("threaded-" + std::to_string(workers)), workers, t);
      EXPECT_EQ(threaded.status, 0);
      EXPECT_EQ(threaded.flags, in_place.flags);
      EXPECT_EQ(threaded.files, in_place.files);
    }
  }
  fs::remove_all(base);
}

#if defined(__linux__)
// A work file that takes no more (held at a size the table's own fits in)
// ends the run with its message and status 1 on every worker count, the
// values' file written on this thread, the logarithms' beside it where a
// worker is left for it (8), each variable's lines more than a buffer (1000
// sites): "ANOV.TXT" reaches the limit first, its error is the run's, and
// each work file holds the start of its full run's bytes.
TEST(Run, AWorkFileThatTakesNoMoreEndsTheRunOnEveryWorkerCount) {
  const fs::path base = fs::temp_directory_path() / ("velmaro-limit-test-" + std::to_string(std::random_device{}()));
  fs::remove_all(base);
  const std::string t = table(23, 1000);
  const Outcome whole = run_in(base / "whole", 1, t);
  ASSERT_EQ(whole.status, 0);
  const std::uintmax_t limit = 2 * t.size();
  ASSERT_GT(whole.files.at("ANOV.TXT").size(), limit);
  for (const int workers : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const Outcome o = run_in(base / ("held-" + std::to_string(workers)), workers, t, true, limit);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Error: cannot write file \"ANOV.TXT\""), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("larger than allowed"), std::string::npos) << o.err;
    for (const char* name : {"ANOV.TXT", "ANOVLN.TXT"}) {
      const std::string& got = o.files.at(name);
      EXPECT_LE(got.size(), limit) << name;
      EXPECT_EQ(got, whole.files.at(name).substr(0, got.size())) << name;
    }
    EXPECT_EQ(o.files.at("ANOV.TXT").size(), limit);
    EXPECT_EQ(o.files.count("resultsX.txt"), 0u);
  }
  fs::remove_all(base);
}
#endif

// The table's lines with one replaced: data line d (from 1) becomes `text`.
std::string table_with(int d, const std::string& text, const std::string& t = table()) {
  std::size_t begin = 0;
  for (int k = 0; k < d; ++k) begin = t.find('\n', begin) + 1;
  const std::size_t end = t.find('\r', begin);
  return t.substr(0, begin) + text + t.substr(end);
}

// A table read in parts at once, as many as the run has workers, gives the
// bytes, messages, status and flags of the same table read on one thread,
// whether the parts are taken or read again: every file, the console, the
// error message. With 120 data lines the parts begin near lines 61 (two
// parts), 41 and 81 (three), 31, 61 and 91 (four), every 15 lines (eight).
TEST(Run, SplitReadingGivesTheRunOfTheReadingOnOneThread) {
  struct Case {
    const char* what;
    std::string table;
    int status;
  };
  const Case cases[] = {
      {"a clean table", table(), 0},
      {"overflow in the second half", table_with(100, "1e39,2,3,4,5,25,S25"), 0},
      {"underflow in every part, overflow in the last",
       table_with(8, "1e-50,2,3,4,5,2,S2",
                  table_with(38, "1,1e-45,3,4,5,10,S10",
                             table_with(72, "1,2,1e-41,4,5,18,S18", table_with(117, "1,2,3,4,1e39,30,S30")))),
       0},
      {"a site check failure in the second half", table_with(103, "1,2,3,4,5,99,S25"), 3},
      {"an empty value in the second half", table_with(90, "1,2,,4,5,23,S23"), 1},
      {"a bad number in the second half", table_with(110, "1,2,3,4x,5,28,S28"), 1},
      {"a short line at the middle", table_with(61, "1,2,3"), 1},
      {"a short line in the last part: its read takes two lines", table_with(113, "1,2,3"), 1},
      {"overflow in the second half is dropped when the first fails",
       table_with(20, "1,2,3,abc,5,5,S5", table_with(100, "1e39,2,3,4,5,25,S25")), 1},
      {"overflow in a middle part kept, then a bad number in the last",
       table_with(50, "1e39,2,3,4,5,13,S13", table_with(112, "1,2,3,4x,5,28,S28")), 1},
  };
  const fs::path base = fs::temp_directory_path() / ("velmaro-split-test-" + std::to_string(std::random_device{}()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(base);
    run_data.split_size = ~std::uint64_t{0};
    const Outcome one = run_in(base / "one", 2, c.table, true);
    EXPECT_EQ(run_data.header.marks.count, 0);
    EXPECT_EQ(one.status, c.status);
    run_data.split_size = 0;
    for (const int workers : {1, 2, 3, 4, 8}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      const Outcome split = run_in(base / ("split-" + std::to_string(workers)), workers, c.table, true);
      // One part a thread of the run (one: everything in place).
      EXPECT_EQ(run_data.header.marks.count, split.threads);
      EXPECT_EQ(split.status, one.status);
      EXPECT_EQ(split.flags, one.flags);
      EXPECT_EQ(split.out, one.out);
      EXPECT_EQ(split.err, one.err);
      EXPECT_EQ(split.files, one.files);
    }
    run_data.split_size = default_split_size;
    fs::remove_all(base);
  }
}

// How a table ended, as analyse_table gives it: the status and the message,
// with nothing written on standard error by the table's run itself. The
// dialogue around it (run) writes an error's message there and ends with the
// same status; a refusal's reason it leaves on the console, where the checks
// showed it. The messages are the table of texts' and the I/O error's words.
TEST(Run, TableEndsWithItsStatusAndMessageAndTheDialogueWritesAnError) {
  struct Case {
    const char* what;
    std::string table;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a clean table", table(), 0, ""},
      {"a line too many", table() + "1,2,3,4,5,31,S31\r\n", 3,
       "THE NUMBER OF LINES IN THE INPUT FILE IS NOT A MULTIPLE OF 4"},
      {"a site whose identifiers differ", table_with(103, "1,2,3,4,5,99,S25"), 3,
       "   PLEASE CHECK THE SAMPLE:    26  OF INPUT FILE"},
      {"a bad number", table_with(110, "1,2,3,4x,5,28,S28"), 1,
       "Error: cannot read a number from file \"t.csv\", line 111, item 4: \"4x\"\r\n"},
  };
  const fs::path base = fs::temp_directory_path() / ("velmaro-end-test-" + std::to_string(std::random_device{}()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(base);
    fs::create_directories(base);
    { std::ofstream(base / "t.csv", std::ios::binary) << c.table; }
    const fs::path home = fs::current_path();
    fs::current_path(base);
    // The table's run alone, as the dialogue starts it after its questions.
    static const char enter[] = "\n";
    run_data.console_source = {enter, 1};
    RunEnd end;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
      run_data.files = {};
      const FilesInUse files(run_data.files);
      open_console(run_data.console, run_data.console_source);
      open_in(run_data.input, "t.csv");
      run_data.cf = 2.0f;
      run_data.cl = 95.0f;
      fp_clear();
      end = analyse_table(run_data);
      close_all();
    }
    testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    run_data.console_source = {};
    fs::current_path(home);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(end.message, c.message);
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    // The whole dialogue.
    const Outcome o = run_in(base / "dialogue", 2, c.table, true);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.find("Error") != std::string::npos, c.status == 1) << o.err;
    if (c.status == 1) {
      // Without its line end: the capture of standard error in a test takes
      // line ends apart on Windows.
      EXPECT_NE(o.err.find(c.message.substr(0, c.message.size() - 2)), std::string::npos) << o.err;
    }
    if (c.status == 3) {
      EXPECT_NE(o.out.find(c.message), std::string::npos);
    }
  }
  fs::remove_all(base);
}

// The records made ready beside the analyses (Phase2::analysed), on any
// thread: once a variable, with its own design and record, before the hook
// sees that record on the thread that writes, and the files as without it.
// 23 variables are six groups: with one to four analysts the slots are
// taken again, so a record left from an earlier group would show.
TEST(VariableLoop, AnalysedMakesEachRecordOnceBeforeItsHook) {
  const fs::path base = fs::temp_directory_path() / ("velmaro-analysed-test-" + std::to_string(std::random_device{}()));
  fs::remove_all(base);
  const std::string t = table(23);
  const Outcome plain = run_in(base / "plain", 1, t);
  ASSERT_EQ(plain.status, 0);
  for (const int workers : {1, 2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::atomic<int> made{0};
    std::vector<std::string> seen;
    run_data.phase2.analysed = [&made](const Design& d, VariableResult& v) {
      ++made;
      v.detail.later_lines += "made from " + std::to_string(d.x(1, 1, 1));
    };
    run_data.phase2.hook = [&seen](const Design& d, VariableResult& v) {
      seen.push_back(v.detail.later_lines == "made from " + std::to_string(d.x(1, 1, 1)) ? "ok" : v.detail.later_lines);
      v.detail.later_lines.clear();
    };
    const Outcome o = run_in(base / ("analysed-" + std::to_string(workers)), workers, t);
    run_data.phase2.analysed = nullptr;
    run_data.phase2.hook = nullptr;
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(made.load(), 23);
    EXPECT_EQ(seen, std::vector<std::string>(23, "ok"));
    EXPECT_EQ(o.files, plain.files);
  }
  fs::remove_all(base);
}

// The analysts of the variable loop: one for every two workers, at most
// four, and no more than the caller allows.
TEST(VariableLoop, AnalystsByWorkers) {
  struct Case {
    int workers, most, analysts;
  };
  const Case cases[] = {{1, 4, 1}, {2, 4, 1}, {3, 4, 1}, {4, 4, 2}, {5, 4, 2}, {6, 4, 3},
                        {8, 4, 4}, {64, 4, 4}, {8, 1, 1}, {8, 0, 1}, {8, 2, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(analysts_for(c.workers, c.most), c.analysts) << c.workers << " workers, at most " << c.most;
}

}  // namespace
}  // namespace velmaro
