// The reading of a full-capacity table (2000 sites, 499 variables): the
// dialogue's reader (first pass, second pass, value reader) beside the
// command line's table reader, the table stacked and in the long layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "driver/read_run.h"
#include "input/reade.h"
#include "input/table.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tables/read_table.h"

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
WorkerPool pool(2);  // the split reading's second half, as in the program

void DialogueReaderStacked(benchmark::State& state) {
  const std::string path = table_file(false);
  open_silent_console(console);
  for (auto _ : state) {
    open_in_path(input, path);
    first_pass(input, header, console);
    second_pass(input, header);
    reade(a2, a2ln, room, header.nsample, header.ncol, input, console, pool, &header.refusal, header.middle);
    close_in(input);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(table_text(false).size()));
}
BENCHMARK(DialogueReaderStacked)->Unit(benchmark::kMillisecond)->UseRealTime();

void TableReader(benchmark::State& state, bool long_rows) {
  const std::string path = table_file(long_rows);
  static std::string bytes;
  static TableRead read;
  for (auto _ : state) {
    open_in_path(input, path);
    read_all(input, bytes);
    close_in(input);
    read_table(bytes, {}, read);
    if (read.fault != TableFault::none || read.sites.size() != sites) state.SkipWithError("not read");
    fill_tables(read, a2, a2ln, pool);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(table_text(long_rows).size()));
}
void TableReaderStacked(benchmark::State& state) { TableReader(state, false); }
void TableReaderLong(benchmark::State& state) { TableReader(state, true); }
BENCHMARK(TableReaderStacked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TableReaderLong)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
