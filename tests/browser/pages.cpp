// Writes the summary files of two record sets for the browser test:
// <out>/example/ from the bundled example table, analysed by the program's
// own analyses, and <out>/generated/ from 50 generated variables (hostile
// names, special values, intervals). Optionally <out>/full/ with 499.
//
// usage: summary_pages <example.csv> <out> [--full]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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
  if (argc > 3 && std::strcmp(argv[3], "--full") == 0) ok = ok && write_set(out / "full", velmaro::generated_summary(499));
  if (!ok) {
    std::fprintf(stderr, "summary_pages: cannot write to %s\n", argv[2]);
    return 1;
  }
  return 0;
}
