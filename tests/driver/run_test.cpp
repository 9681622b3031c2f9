// A whole run in-process: the work handed to the second thread (values
// formatted and read ahead) gives the same files and the same floating-point
// flags as the same work done in place.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "platform/fail.h"
#include "platform/fpenv.h"
#include "platform/worker.h"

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

// Five variables over 30 sites, with a zero (a logarithm of minus infinity:
// divide-by-zero) and a value below zero (invalid) in the later variables,
// so that the flags are raised while the next variable is read ahead.
std::string table() {
  std::string t = "Cu,Pb,Zn,As,Ni,Site,Label\r\n";
  for (int site = 1; site <= 30; ++site)
    for (int k = 0; k < 4; ++k) {
      for (int v = 0; v < 5; ++v) {
        const int value = 100 * (v + 1) + 7 * site + (k * 13 + site * v) % 11;
        if (v == 3 && site == 17 && k == 2) t += "0,";
        else if (v == 4 && site == 5 && k == 1) t += "-3.5,";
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
};

Outcome run_in(const fs::path& folder, WorkerThreads mode) {
  fs::create_directories(folder);
  { std::ofstream(folder / "t.csv", std::ios::binary) << table(); }
  const fs::path home = fs::current_path();
  fs::current_path(folder);
  static const char answers[] = "t.csv\n2\n95\n\n";
  set_console_source(answers, sizeof answers - 1);
  set_end_by_exception(true);
  set_worker_threads(mode);
  Outcome o;
  fp_clear();
  try {
    run(run_data);
    o.status = 0;
  } catch (const RunEnded& e) {
    o.status = e.status;
  }
  o.flags = fp_flags();
  close_all();
  set_worker_threads(WorkerThreads::second_thread);
  set_console_source(nullptr, 0);
  fs::current_path(home);
  for (const auto& entry : fs::directory_iterator(folder))
    o.files[entry.path().filename().string()] = read_file(entry.path());
  return o;
}

TEST(Run, SecondThreadGivesTheBytesAndFlagsOfTheRunInPlace) {
  const fs::path base = fs::temp_directory_path() / ("velmaro-run-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(base);
  const Outcome in_place = run_in(base / "in-place", WorkerThreads::in_place);
  const Outcome threaded = run_in(base / "threaded", WorkerThreads::second_thread);
  fs::remove_all(base);
  ASSERT_EQ(in_place.status, 0);
  EXPECT_EQ(threaded.status, 0);
  EXPECT_EQ(threaded.flags, in_place.flags);
  EXPECT_NE(in_place.flags & fp_divbyzero, 0u);
  EXPECT_NE(in_place.flags & fp_invalid, 0u);
  ASSERT_EQ(in_place.files.size(), 15u);  // table, 3 work files, resultsX.txt, 2 a variable
  EXPECT_EQ(threaded.files, in_place.files);
}

}  // namespace
}  // namespace velmaro
