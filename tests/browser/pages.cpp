// Writes the summary files of two record sets for the browser test:
// <out>/example/ from the bundled example table, analysed by the program's
// own analyses, and <out>/generated/ from 50 generated variables (hostile
// names, special values, intervals), and <out>/sites30/ from one variable of
// 30 sites with an outlier planted at each level. Optionally <out>/full/
// with 499.
//
// usage: summary_pages <example.csv> <out> [--full]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <vector>

#include "../summary/records.h"
#include "summary/summary.h"

namespace {

bool write(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

bool write_set(const std::filesystem::path& dir, const velmaro::TableSummary& s) {
  std::filesystem::create_directories(dir);
  return write(dir / "summary.csv", velmaro::summary_csv(s)) &&
         write(dir / "summary.json", velmaro::summary_json(s)) &&
         write(dir / "report.html", velmaro::report_html(s));
}

// 30 sites of nested normal data about 50 (a fixed xorshift stream), with
// an analysis of site 4, a sample of site 12 and the whole of site 27 far
// out.
velmaro::TableSummary sites30() {
  velmaro::TableSummary s = velmaro::run_facts();
  s.table_path = "tables/thirty-sites.csv";
  std::uint32_t state = 88172645u;
  auto uniform = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state / 4294967296.0;
  };
  auto normal = [&] {
    double sum = 0;
    for (int k = 0; k < 12; ++k) sum += uniform();
    return sum - 6;
  };
  std::vector<velmaro::SiteValues> sites;
  for (int i = 0; i < 30; ++i) {
    const double g = 50 + 8 * normal();
    velmaro::SiteValues site(4);
    for (int b = 0; b < 2; ++b) {
      const double smp = g + 2 * normal();
      for (int a = 0; a < 2; ++a) site[static_cast<std::size_t>(b * 2 + a)] = static_cast<float>(smp + 0.8 * normal());
    }
    sites.push_back(site);
  }
  sites[3][1] += 9.0f;
  sites[11][2] += 25.0f, sites[11][3] += 25.0f;
  for (float& x : sites[26]) x += 60.0f;
  s.names = {"Cd"};
  s.results = {velmaro::analysed("Cd", sites, s.k, s.p)};
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: summary_pages <example.csv> <out> [--full]\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  velmaro::TableSummary example = velmaro::example_summary(argv[1]);
  if (example.results.empty()) {
    std::fprintf(stderr, "summary_pages: cannot read %s\n", argv[1]);
    return 1;
  }
  example.table_path = "examples/nitrate-lettuce.csv";
  bool ok = write_set(out / "example", example) && write_set(out / "generated", velmaro::generated_summary(50));
  ok = ok && write_set(out / "sites30", sites30());
  if (argc > 3 && std::strcmp(argv[3], "--full") == 0) ok = ok && write_set(out / "full", velmaro::generated_summary(499));
  if (!ok) {
    std::fprintf(stderr, "summary_pages: cannot write to %s\n", argv[2]);
    return 1;
  }
  return 0;
}
