// The reading of a full-capacity table (2000 sites, 499 variables): the
// dialogue's reader (first pass, second pass, value reader) beside the
// command line's table reader, the table stacked and in the long layout;
// each mechanism that reads, writes or runs the table faster beside its slow
// twin on the same table: the reading split in parts against
// one pass, the work files' lines formatted on the second core against in
// place, the UTF-8 check of the table's bytes against a character at a time,
// and whole dialogue runs with and without the split and the second core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "driver/read_run.h"
#include "driver/run.h"
#include "input/reade.h"
#include "input/table.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/worker.h"
#include "staging/workfiles.h"
#include "switches.h"
#include "tables/read_table.h"
#include "text/utf8.h"

using namespace velmaro;

namespace {

constexpr int sites = 2000;
constexpr int variables = 499;

std::string value_text(std::mt19937& rnd) {
  std::uniform_int_distribution<int> m(1, 999999);
  std::uniform_int_distribution<int> d(0, 5);
  std::string t = std::to_string(m(rnd));
  const int k = std::min(d(rnd), static_cast<int>(t.size()) - 1);
  if (k > 0) t.insert(t.size() - static_cast<std::size_t>(k), ".");
  return t;
}

// Both tables hold the same values; the long one writes each row's site,
// sample and analysis first.
const std::string& table_text(bool long_rows) {
  static std::string text[2];
  std::string& t = text[long_rows ? 1 : 0];
  if (!t.empty()) return t;
  std::mt19937 rnd(1);
  if (long_rows) t += "Site,Sample,Analysis,";
  for (int v = 1; v <= variables; ++v) t += "V" + std::to_string(v) + (v < variables || !long_rows ? "," : "");
  t += long_rows ? "\r\n" : "Site,Label\r\n";
  for (int i = 1; i <= sites; ++i)
    for (int p = 0; p < 4; ++p) {
      if (long_rows) t += std::to_string(i) + "," + std::to_string(p / 2 + 1) + "," + std::to_string(p % 2 + 1) + ",";
      for (int v = 1; v <= variables; ++v) t += value_text(rnd) + (v < variables || !long_rows ? "," : "");
      if (!long_rows) t += std::to_string(i) + ",x";
      t += "\r\n";
    }
  return t;
}

std::string table_file(bool long_rows) {
  const std::string path = std::string("/tmp/velmaro_table_bench_") + (long_rows ? "long" : "stacked") + ".csv";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const std::string& t = table_text(long_rows);
  std::fwrite(t.data(), 1, t.size(), f);
  std::fclose(f);
  return path;
}

MeasurementTable a2, a2ln;
ReadRoom room;
Header header;
TextIn input;
Console console;
WorkerPool pool;  // the split reading's workers, as in the program

// The dialogue's reading of the table into a2 and a2ln, split into `parts`
// parts at the lines that the first pass marks when split_size allows.
void read_dialogue_table(const std::string& path, std::uint64_t split_size, int parts) {
  open_in_path(input, path);
  first_pass(input, header, console, split_size, parts);
  second_pass(input, header);
  reade(a2, a2ln, room, header.nsample, header.ncol, input, console, pool, &header.refusal, header.marks);
  close_in(input);
}

// The program's way: the parts at once, one a worker (the argument).
void DialogueReaderStacked(benchmark::State& state) {
  const std::string path = table_file(false);
  open_silent_console(console);
  const int parts = static_cast<int>(state.range(0));
  const Workers workers(pool, parts);
  for (auto _ : state) read_dialogue_table(path, default_split_size, pool.threads() + 1);
  if (header.marks.count != parts - 1) state.SkipWithError("fewer parts");
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(table_text(false).size()));
}
BENCHMARK(DialogueReaderStacked)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slow twin: one pass (nothing marked).
void DialogueReaderStackedOnePass(benchmark::State& state) {
  const std::string path = table_file(false);
  open_silent_console(console);
  for (auto _ : state) read_dialogue_table(path, ~std::uint64_t{0}, 8);
  if (header.marks.count != 0) state.SkipWithError("split");
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(table_text(false).size()));
}
BENCHMARK(DialogueReaderStackedOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The split's own cost: eight parts, one after the other on this thread.
void DialogueReaderStackedSplitInPlace(benchmark::State& state) {
  const std::string path = table_file(false);
  open_silent_console(console);
  const Workers one(pool, 1);
  for (auto _ : state) read_dialogue_table(path, default_split_size, 8);
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(table_text(false).size()));
}
BENCHMARK(DialogueReaderStackedSplitInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// two_part: the data rows' bytes from which they are read in two parts (the
// program's: 1 MiB).
constexpr std::size_t program_two_part_size = std::size_t{1} << 20;

void TableReader(benchmark::State& state, bool long_rows, std::size_t two_part = program_two_part_size) {
  const std::string path = table_file(long_rows);
  static std::string bytes;
  static TableRead read;
  TableChoices choices;
  choices.two_part_size = two_part;
  for (auto _ : state) {
    open_in_path(input, path);
    read_all(input, bytes);
    close_in(input);
    read_table(bytes, choices, read, &pool);
    if (read.fault != TableFault::none || read.sites.size() != sites) state.SkipWithError("not read");
    fill_tables(read, a2, a2ln, pool);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(table_text(long_rows).size()));
}
void TableReaderStacked(benchmark::State& state) { TableReader(state, false); }
void TableReaderLong(benchmark::State& state) { TableReader(state, true); }
BENCHMARK(TableReaderStacked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TableReaderLong)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slow twin of the two parts: the stacked table read in one part (the
// parts' size beyond every table).
void TableReaderStackedOnePart(benchmark::State& state) { TableReader(state, false, ~std::size_t{0}); }
BENCHMARK(TableReaderStackedOnePart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first phase's writing of the work files (printe) for the whole table
// as the dialogue reads it, into outputs that discard what they are given:
// the formatting and the lines alone, no disk. Argument: the pool's
// workers; 2, the next variable's lines formatted by the workers while this
// thread writes (the program's way on two cores); 1, in place, the slow twin.
void WorkFiles(benchmark::State& state) {
  static ValueLines value_lines;
  static WrittenDigests digests;
  static TextOut anov, anovln;
  open_silent_console(console);
  read_dialogue_table(table_file(false), default_split_size, 2);
  const Workers threads(pool, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    open_discard_out(anov);
    open_discard_out(anovln);
    printe(a2, a2ln, header.nsample, header.ncol, header.af, header.ikoma, anov, anovln, value_lines, digests,
           pool);
    close_out(anov);
    close_out(anovln);
  }
  state.SetItemsProcessed(state.iterations() * header.ncol);
}
BENCHMARK(WorkFiles)->ArgName("workers")->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whether the table's bytes are UTF-8, as the table reader asks it of every
// table: ASCII passed over eight bytes at a time (is_utf8) beside its slow
// twin, utf8_char at every character.
void IsUtf8Table(benchmark::State& state) {
  const std::string& t = table_text(false);
  for (auto _ : state) benchmark::DoNotOptimize(is_utf8(t));
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(t.size()));
}
BENCHMARK(IsUtf8Table)->Unit(benchmark::kMillisecond)->UseRealTime();

void Utf8CharByCharTable(benchmark::State& state) {
  const std::string& t = table_text(false);
  for (auto _ : state) {
    bool ok = true;
    std::size_t subpart = 0;
    for (std::size_t i = 0; ok && i < t.size();) {
      const std::size_t n = utf8_char(t, i, subpart);
      ok = n != 0;
      i += n;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(t.size()));
}
BENCHMARK(Utf8CharByCharTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole dialogue run in this process (the three answers from memory, the
// table, the work files and every report in a folder of its own under the
// temporary folder, emptied but for the table after each run): arguments split (1: the table's reading in parts
// at once, one a worker, as the program does it; 0: one pass) and workers (the run's pool:
// 2, the work files' lines formatted ahead and the variable loop's pipeline
// on two cores; 8, on eight; 1, every task in place, and the reading in
// one part whatever the split). {1, 2} is the program on two cores.
Run run_data;

void DialogueRun(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "velmaro_table_bench_run";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(table_file(false), folder / "t.csv");
  const fs::path home = fs::current_path();
  fs::current_path(folder);
  static const char answers[] = "t.csv\n2\n95\n\n";
  run_data.split_size = state.range(0) == 1 ? default_split_size : ~std::uint64_t{0};
  const Workers threads(run_data.pool, static_cast<int>(state.range(1)));
  // The run's console lines go to /dev/null, the benchmark's own stay.
  std::cout.flush();
  std::fflush(stdout);
  const int shown = dup(1);
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  for (auto _ : state) {
    run_data.console_source = {answers, sizeof answers - 1};
    const int status = run(run_data);
    close_all();
    if (status != 0) state.SkipWithError("the run failed");
    // Every run starts beside the table alone, as a run of the program in
    // a fresh folder: files of the run before would first be cut.
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename() != "t.csv") fs::remove(entry.path());
    state.ResumeTiming();
  }
  std::fflush(stdout);
  dup2(shown, 1);
  close(shown);
  close(quiet);
  run_data.console_source = {};
  run_data.split_size = default_split_size;
  fs::current_path(home);
  fs::remove_all(folder);
}
BENCHMARK(DialogueRun)
    ->ArgNames({"split", "workers"})
    ->Args({1, 2})->Args({0, 2})->Args({1, 8})->Args({0, 8})->Args({1, 1})->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
