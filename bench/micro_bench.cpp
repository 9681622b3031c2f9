// The hot spots of a full-capacity run, one at a time: writing and reading
// the work files' values, the median of the analytical start list, the
// robust analysis of one variable of 2000 sites, and the bootstrap of the
// robust figures of one variable. Each fast path stands beside its slow
// twin (or the C library's conversion) on the same input.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "classical/anova.h"
#include "classical/general.h"
#include "input/table.h"
#include "intervals/bootstrap.h"
#include "intervals/table_bootstrap.h"
#include "platform/fpenv.h"
#include "robust/general.h"
#include "robust/lanes.h"
#include "robust/median.h"
#include "robust/rivada.h"
#include "staging/load.h"
#include "tables/read_table.h"
#include "text/fields.h"
#include "text/free_read.h"
#include "text/number.h"

namespace velmaro {
namespace {

// Lognormal values like a variable's measurements, seeded.
std::vector<float> measurements(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::lognormal_distribution<float> level(3.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = level(rng);
  return v;
}

// Each conversion of the text layer beside the C library's conversion of the
// same values: snprintf for the fields, strtof for reading.

void FieldF(benchmark::State& state) {
  const std::vector<float> v = measurements(4096, 1);
  char field[16];
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(field_f(field, 15, 6, v[k++ & 4095]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FieldF);

void FieldFBySnprintf(benchmark::State& state) {
  const std::vector<float> v = measurements(4096, 1);
  char field[64];
  std::size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(field, sizeof field, "%15.6f", static_cast<double>(v[k++ & 4095])));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FieldFBySnprintf);

// A free-format item by the C library: nine significant digits.
void FreeItemBySnprintf(benchmark::State& state) {
  const std::vector<float> v = measurements(4096, 1);
  char item[64];
  std::size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(item, sizeof item, "%16.9g", static_cast<double>(v[k++ & 4095])));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FreeItemBySnprintf);

void FreeItem(benchmark::State& state) {
  const std::vector<float> v = measurements(4096, 1);
  char item[free_item_width];
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(free_item(item, v[k++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FreeItem);

// The value lines of one variable of 2000 sites, as a work file holds them.
std::string work_file_lines(const std::vector<float>& v = measurements(4 * 2000, 2)) {
  std::string text;
  char line[1 + 4 * (free_item_width + 1)];
  for (std::size_t i = 0; i < v.size(); i += 4) {
    text.append(line, static_cast<std::size_t>(free_floats(line, &v[i], 4)));
    text += "\r\n";
  }
  return text;
}

// One work-file line of four values a read, as the variable loop reads them.
void ReadFree(benchmark::State& state) {
  const std::string text = work_file_lines();
  static TextIn in;
  float values[4];
  for (auto _ : state) {
    open_memory(in, "bench", text.data(), text.size());
    for (int i = 0; i < 2000; ++i) benchmark::DoNotOptimize(read_free(in, values, 4));
  }
  state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(ReadFree);

// The same lines read by strtof, four numbers a line.
void ReadFreeByStrtof(benchmark::State& state) {
  const std::string text = work_file_lines();
  for (auto _ : state) {
    const char* p = text.c_str();
    for (int i = 0; i < 2000; ++i) {
      char* end = nullptr;
      for (int k = 0; k < 4; ++k) {
        benchmark::DoNotOptimize(std::strtof(p, &end));
        p = end;
      }
      while (*p == '\r' || *p == '\n' || *p == ' ') ++p;
    }
  }
  state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(ReadFreeByStrtof);

// One variable of 2000 sites loaded back from the two work files in memory
// (its name line, then the values' and the logarithms' lines) into its
// design, as the variable loop loads it. Argument 0: every line read as
// numbers (the slow twin); 1: each block of lines compared with the text
// written for it, formatted here again from the tables it was written
// from, and taken; 2: each block known by the digest the first phase took
// of it as it was written (as the variable loop loads it).
struct WorkFileVariable {
  MeasurementTable values, logs;
  std::string anov, anovln;
  WrittenDigests digests;
  char text[nd * written_line_width];
  Design before, d;
  TextIn in[2];
  Loaded loaded;
};

WorkFileVariable& work_file_variable() {
  static WorkFileVariable w;
  if (!w.anov.empty()) return w;
  const std::vector<float> v = measurements(4 * 2000, 2);
  std::vector<float> logs(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    logs[i] = std::log(v[i]);
    w.values[i / 4 + 1][1][i % 4 + 1] = v[i];
    w.logs[i / 4 + 1][1][i % 4 + 1] = logs[i];
  }
  w.anov = "Cu\r\n" + work_file_lines(v);
  w.anovln = "Cu\r\n" + work_file_lines(logs);
  format_digested(w.values, 1, 2000, w.text, w.digests.values[1]);
  format_digested(w.logs, 1, 2000, w.text, w.digests.logs[1]);
  clear_design(w.before, 2000);
  clear_design(w.d, 2000);
  return w;
}

void LoadVariable2000Sites(benchmark::State& state) {
  WorkFileVariable& w = work_file_variable();
  Written written;
  if (state.range(0) >= 1) {
    written.values = &w.values;
    written.logs = &w.logs;
    written.column = 1;
  }
  if (state.range(0) == 2) written.digests = &w.digests;
  for (auto _ : state) {
    open_memory(w.in[0], "ANOV.TXT", w.anov.data(), w.anov.size());
    open_memory(w.in[1], "ANOVLN.TXT", w.anovln.data(), w.anovln.size());
    load_variable(w.in[0], w.in[1], w.before, w.d, w.loaded, written);
    if (w.loaded.stop != Loaded::Stop::none) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(w.d.x(2000, 2, 2));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(LoadVariable2000Sites)->ArgName("written")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The conversion alone, on the items of the work-file lines (nine
// significant digits, the slow path of the double shortcut) and on short
// texts as a table holds them.
std::vector<std::string> work_file_items() {
  const std::vector<float> v = measurements(4096, 2);
  std::vector<std::string> items;
  char item[free_item_width];
  for (const float x : v) {
    const int len = free_item(item, x);
    int first = 0;
    while (first < len && item[first] == ' ') ++first;
    items.emplace_back(item + first, static_cast<std::size_t>(len - first));
  }
  return items;
}

std::vector<std::string> table_items() {
  const char* const texts[] = {"12.3", "0.0183", "1.83e-2", "4.5E+3", "250", "7.25",
                               "0.5",  "1234",   "-3.75",   "96.02", "0",   "1e-5"};
  std::vector<std::string> items;
  for (int k = 0; k < 4096; ++k) items.emplace_back(texts[k % 12]);
  return items;
}

void convert_items(benchmark::State& state, const std::vector<std::string>& items) {
  float x = 0.0f;
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(to_number(items[k++ & 4095], x));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}

void ToNumberWorkFileItems(benchmark::State& state) { convert_items(state, work_file_items()); }
BENCHMARK(ToNumberWorkFileItems);

void ToNumberTableItems(benchmark::State& state) { convert_items(state, table_items()); }
BENCHMARK(ToNumberTableItems);

// The twins of to_number's direct conversion on the same short texts: the
// full scan (a character at a time, every text that the direct conversion
// does not take), and the library's conversion alone (std::from_chars),
// which the direct conversion calls only where double arithmetic does not
// give the float at once.
void ToNumberTableItemsByScan(benchmark::State& state) {
  const std::vector<std::string> items = table_items();
  float x = 0.0f;
  unsigned raise = 0;
  std::size_t k = 0;
  NumberScan scan;
  for (auto _ : state) {
    scan.reset();
    for (const char c : items[k++ & 4095]) scan.feed(c);
    benchmark::DoNotOptimize(scan.finish(x, raise));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ToNumberTableItemsByScan);

// The same under one FlagKeeper for all the texts, as the table reader
// converts its cells: the conversion without the saving and restoring of the
// flags around each text.
void ToNumberTableItemsInOneKeeper(benchmark::State& state) {
  const std::vector<std::string> items = table_items();
  float x = 0.0f;
  std::size_t k = 0;
  FlagKeeper flags;
  for (auto _ : state) {
    benchmark::DoNotOptimize(to_number(items[k++ & 4095], x, flags));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ToNumberTableItemsInOneKeeper);

void ToNumberTableItemsByFromChars(benchmark::State& state) {
  const std::vector<std::string> items = table_items();
  float x = 0.0f;
  std::size_t k = 0;
  for (auto _ : state) {
    const std::string& t = items[k++ & 4095];
    benchmark::DoNotOptimize(std::from_chars(t.data(), t.data() + t.size(), x).ptr);
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ToNumberTableItemsByFromChars);

// The command line's reading of a cell: the fast path first (plain_cell,
// the commonest form converted where it stands), then cell_value for the
// rest, as the table reader does it; beside cell_value alone, on the same
// cells. Argument plain 0: the table's texts (a quarter with an exponent,
// which the fast path passes on); 1: only those of the plain form.
std::vector<std::string> cell_items(bool plain_only) {
  std::vector<std::string> items = table_items();
  if (!plain_only) return items;
  std::vector<std::string> plain;
  float x = 0.0f;
  FlagKeeper flags;
  for (std::size_t k = 0; plain.size() < items.size(); ++k)
    if (plain_cell(items[k % items.size()], '.', x)) plain.push_back(items[k % items.size()]);
  return plain;
}

void PlainCellThenCellValue(benchmark::State& state) {
  const std::vector<std::string> items = cell_items(state.range(0) == 1);
  float x = 0.0f;
  std::size_t k = 0;
  FlagKeeper flags;
  for (auto _ : state) {
    const std::string& t = items[k++ & 4095];
    benchmark::DoNotOptimize(plain_cell(t, '.', x) || cell_value(t, '.', x, flags));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainCellThenCellValue)->ArgName("plain")->Arg(0)->Arg(1);

void CellValueAlone(benchmark::State& state) {
  const std::vector<std::string> items = cell_items(state.range(0) == 1);
  float x = 0.0f;
  std::size_t k = 0;
  FlagKeeper flags;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cell_value(items[k++ & 4095], '.', x, flags));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CellValueAlone)->ArgName("plain")->Arg(0)->Arg(1);

// Lines of a large input table: 500 comma-separated values, CR LF, read a
// line at a time as the table is read.
void ReadFreeTableLines(benchmark::State& state) {
  const std::vector<std::string> items = table_items();
  std::string text;
  for (int line = 0; line < 40; ++line) {
    for (int k = 0; k < 500; ++k) {
      text += items[static_cast<std::size_t>(line * 500 + k) & 4095];
      text += k < 499 ? "," : "\r\n";
    }
  }
  static TextIn in;
  static float values[500];
  for (auto _ : state) {
    open_memory(in, "bench", text.data(), text.size());
    for (int i = 0; i < 40; ++i) benchmark::DoNotOptimize(read_free(in, values, 500));
  }
  state.SetItemsProcessed(state.iterations() * 40 * 500);
}
BENCHMARK(ReadFreeTableLines);

void Median8000(benchmark::State& state) {
  const std::vector<float> v = measurements(median_capacity, 3);
  static MedianWork work;
  for (auto _ : state) benchmark::DoNotOptimize(median(v.data(), median_capacity, work));
}
BENCHMARK(Median8000);

// The slow twin on the same list: the literal straight insertion.
void MedianByInsertion8000(benchmark::State& state) {
  const std::vector<float> v = measurements(median_capacity, 3);
  static MedianWork work;
  for (auto _ : state) benchmark::DoNotOptimize(median_by_insertion(v.data(), median_capacity, work));
}
BENCHMARK(MedianByInsertion8000)->Unit(benchmark::kMillisecond);

struct Analysis {
  Design d;
  Anova r;
  RobustWork w;
};

void Rivada2000Sites(benchmark::State& state) {
  static Analysis a;
  const std::vector<float> site = measurements(2000, 4);
  std::mt19937 rng(5);
  std::normal_distribution<float> scatter(0.0f, 0.1f);
  a.d.set_shape(2000, 2, 2);
  for (int i = 1; i <= 2000; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k)
        a.d.x(i, j, k) = site[static_cast<std::size_t>(i - 1)] * std::exp(scatter(rng));
  for (auto _ : state) {
    anova(a.d, a.r);
    rivada(a.d, a.r, a.w);
    benchmark::DoNotOptimize(a.r.sl);
  }
}
BENCHMARK(Rivada2000Sites);

// The general estimators on one variable of 2000 sites in the three-value
// design (sample 1 analysed twice, sample 2 once), values as above; items
// are sites.
GeneralTable three_value_sites() {
  const std::vector<float> site = measurements(2000, 4);
  std::mt19937 rng(5);
  std::normal_distribution<double> scatter(0.0, 0.1);
  GeneralTable t(2000);
  for (int i = 0; i < 2000; ++i) {
    GeneralSite& s = t[static_cast<std::size_t>(i)];
    s.site = i + 1;
    s.r[0] = 2;
    s.r[1] = 1;
    const double level = static_cast<double>(site[static_cast<std::size_t>(i)]);
    s.y[0][0] = level * std::exp(scatter(rng));
    s.y[0][1] = level * std::exp(scatter(rng));
    s.y[1][0] = level * std::exp(scatter(rng));
  }
  return t;
}

void ClassicalGeneral2000Sites(benchmark::State& state) {
  const GeneralTable t = three_value_sites();
  for (auto _ : state) benchmark::DoNotOptimize(classical_general(t, __builtin_nan("")).vm);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(ClassicalGeneral2000Sites)->Unit(benchmark::kMicrosecond);

void RobustGeneral2000Sites(benchmark::State& state) {
  const GeneralTable t = three_value_sites();
  for (auto _ : state) benchmark::DoNotOptimize(robust_general(t, __builtin_nan("")).vm);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(RobustGeneral2000Sites)->Unit(benchmark::kMicrosecond);

// The robust analysis of four variables of 2000 sites: rivada four times,
// and rivada_lanes once. Each iteration starts from anova's results, copied
// in (the copy is in both).
struct FourVariables {
  Design d[lane_count];
  Anova classical[lane_count];
  Anova r[lane_count];
  RobustWork w[lane_count];
  LaneWork lw;
};

FourVariables& four_variables() {
  static FourVariables v;
  for (int k = 0; k < lane_count; ++k) {
    const std::vector<float> site = measurements(2000, 10 + static_cast<unsigned>(k));
    std::mt19937 rng(20 + static_cast<unsigned>(k));
    std::normal_distribution<float> scatter(0.0f, 0.1f);
    v.d[k].set_shape(2000, 2, 2);
    for (int i = 1; i <= 2000; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int l = 1; l <= 2; ++l)
          v.d[k].x(i, j, l) = site[static_cast<std::size_t>(i - 1)] * std::exp(scatter(rng));
    anova(v.d[k], v.classical[k]);
  }
  return v;
}

void Rivada4x2000Sites(benchmark::State& state) {
  FourVariables& v = four_variables();
  for (auto _ : state) {
    for (int k = 0; k < lane_count; ++k) {
      v.r[k] = v.classical[k];
      rivada(v.d[k], v.r[k], v.w[k]);
    }
    benchmark::DoNotOptimize(v.r[3].sl);
  }
  state.SetItemsProcessed(state.iterations() * lane_count);
}
BENCHMARK(Rivada4x2000Sites)->Unit(benchmark::kMicrosecond);

void RivadaLanes4x2000Sites(benchmark::State& state) {
  FourVariables& v = four_variables();
  const Design* d[lane_count];
  Anova* r[lane_count];
  RobustWork* w[lane_count];
  for (int k = 0; k < lane_count; ++k) {
    d[k] = &v.d[k];
    r[k] = &v.r[k];
    w[k] = &v.w[k];
  }
  for (auto _ : state) {
    for (int k = 0; k < lane_count; ++k) v.r[k] = v.classical[k];
    rivada_lanes(d, r, w, lane_count, v.lw);
    benchmark::DoNotOptimize(v.r[3].sl);
  }
  state.SetItemsProcessed(state.iterations() * lane_count);
}
BENCHMARK(RivadaLanes4x2000Sites)->Unit(benchmark::kMicrosecond);

// The bootstrap of one variable: 1000 replicates of a table of 20, 200 or
// 2000 sites (lognormal site levels, 10 % multiplicative scatter of the
// analyses), on 1 and 2 worker threads. Arguments: sites, threads.
void Bootstrap1000(benchmark::State& state) {
  static Design d;
  const int n = static_cast<int>(state.range(0));
  WorkerPool pool(static_cast<int>(state.range(1)));
  const std::vector<float> site = measurements(static_cast<std::size_t>(n), 6);
  std::mt19937 rng(7);
  std::normal_distribution<float> scatter(0.0f, 0.1f);
  d.set_shape(n, 2, 2);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        d.x(i, j, k) = site[static_cast<std::size_t>(i - 1)] * std::exp(scatter(rng));
        d.ln(i, j, k) = std::log(d.x(i, j, k));
      }
  for (auto _ : state) {
    const BootstrapIntervals b = bootstrap_robust(d, 1000, 1, 2.0f, 95.0, pool);
    benchmark::DoNotOptimize(b.sd_measurement.lo);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(Bootstrap1000)
    ->ArgNames({"sites", "threads"})
    ->Args({20, 1})->Args({20, 2})
    ->Args({200, 1})->Args({200, 2})
    ->Args({2000, 1})->Args({2000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same resamplings by the table's bootstrap: four replicates at a time
// in the lanes, on workers kept for the table (started once, outside the
// timing), the variable added and waited for.
void TableBootstrap1000(benchmark::State& state) {
  static Design d;
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const std::vector<float> site = measurements(static_cast<std::size_t>(n), 6);
  std::mt19937 rng(7);
  std::normal_distribution<float> scatter(0.0f, 0.1f);
  d.set_shape(n, 2, 2);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        d.x(i, j, k) = site[static_cast<std::size_t>(i - 1)] * std::exp(scatter(rng));
        d.ln(i, j, k) = std::log(d.x(i, j, k));
      }
  WorkerPool pool(threads);
  TableBootstrap boot(1000, 1, 2.0f, 95.0, pool);
  int variable = 0;
  for (auto _ : state) {
    boot.add(variable++, d);
    boot.finish();
    benchmark::DoNotOptimize(boot.intervals(variable - 1).sd_measurement.lo);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(TableBootstrap1000)
    ->ArgNames({"sites", "threads"})
    ->Args({200, 1})->Args({200, 2})
    ->Args({2000, 1})->Args({2000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace velmaro
