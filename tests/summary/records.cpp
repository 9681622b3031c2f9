/*
 * Builds the result records that the summary tests feed to the writers. Values from a table file
 * or from a seeded generator go through one function, which runs the classical and robust analyses
 * and returns a filled record. The summaries collect these records beside their names, on top of
 * fixed run facts, so that the input is the same at each run. The generator then overwrites some
 * figures with made-up ones after the analysis. A small CSV reader at the end lets tests take
 * written text apart again.
 */
#include "records.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "classical/anova.h"
#include "platform/fmath.h"
#include "robust/outliers.h"
#include "robust/rivada.h"

namespace velmaro {

namespace {

struct Work {
  Design d;
  Anova r;
  RobustWork w;
  Design logs;  // the logarithms as values, for the robust uncertainty factors
  Anova logs_r;
};

// A repeatable stream of numbers in [0, 1) (xorshift32).
struct Stream {
  // The start value must not be 0: shifts and exclusive-ors would then give 0 for ever. From any
  // other state 0 is never reached.
  std::uint32_t s = 2463534242u;
  double next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // A double holds any 32-bit state exactly, so even the largest, 4294967295, gives a result
    // just under 1.
    return s / 4294967296.0;
  }
  // Near a standard normal value: the sum of twelve uniform values, less 6.
  double normal() {
    // Twelve uniform values have mean 6 and variance 12 × 1/12 = 1, hence the 6 taken off. The
    // result can't leave -6 to 6, and each call moves the stream on by twelve numbers.
    double sum = 0;
    for (int k = 0; k < 12; ++k) sum += next();
    return sum - 6;
  }
};

}  // namespace

VariableResult analysed(const std::string& name, const std::vector<SiteValues>& sites, float cf,
                        float cl) {
  // Allocated once and reused by later calls, so two calls must not run at the same time. What a
  // caller keeps is the returned record.
  static std::unique_ptr<Work> work = std::make_unique<Work>();
  Design& d = work->d;
  Anova& r = work->r;
  VariableResult v{};
  // The name is padded with blanks up to field_length and a longer one is cut there, by bytes and
  // not by characters. No closing NUL is added.
  std::memset(v.field, ' ', field_length);
  std::memcpy(v.field, name.data(), std::min<std::size_t>(name.size(), field_length));
  v.sites = static_cast<int>(sites.size());
  v.cf = cf;
  v.cl = cl;

  // 1. The design arrays.
  d.set_shape(v.sites, 2, 2);
  for (int i = 1; i <= d.nlabs(); ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        // The arrays count from 1 and the vectors from 0: i = 2, j = 2, k = 1 reads sites[1][2],
        // the first analysis of sample 2 at the second site. Each site must hold four values, as
        // nothing checks it.
        const float x = sites[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>((j - 1) * 2 + (k - 1))];
        d.x(i, j, k) = x;
        d.ln(i, j, k) = log_f(x);
      }

  // 2. Both analyses into the record, as a run fills it.
  anova(d, r);
  // This comes before the logarithms below, which are analysed only if the count of nonpositive
  // values in v.classical is 0.
  classical_figures(r, d, cf, v.classical);
  rivada(d, r, work->w);
  robust_figures(r, work->w, cf, v.robust);
  // 3. What the command line adds: whether the values are too small.
  v.too_small = squares_underflow(d);
  // 3. What a command-line run adds: the outliers of the last pass, and the
  //    robust analysis of the logarithms where every value is above zero.
  robust_detail(d, r, v.robust, v.detail);
  if (v.classical.nonpositive_values == 0) {
    Design& l = work->logs;
    l.set_shape(d.nlabs(), 2, 2);
    for (int i = 1; i <= d.nlabs(); ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 2; ++k) l.x(i, j, k) = d.ln(i, j, k);
    anova(l, work->logs_r);
    // The robust work area is the one used for the values themselves, so their figures must
    // already be in the record when this second run starts.
    rivada(l, work->logs_r, work->w);
    RobustResult logs;
    robust_figures(work->logs_r, work->w, cf, logs);
    robust_ufactors(logs, cf, v.detail);
  }
  return v;
}

bool read_table(const std::string& path, std::vector<std::string>& names,
                std::vector<std::vector<SiteValues>>& variables) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    // The file is opened in binary, so a carriage return before the line end may still be there
    // and is dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // The least is a header and one site, 5 lines. With three sites there are 13, and 12 divides by
  // 4. An empty line at the end counts too and makes the table unreadable.
  if (lines.size() < 5 || (lines.size() - 1) % 4 != 0) return false;
  // The header: names up to the site title, the comma after which ends it.
  std::vector<std::string> fields;
  std::stringstream header(lines[0]);
  for (std::string f; std::getline(header, f, ',');) fields.push_back(f);
  if (fields.size() < 2) return false;
  // getline yields no empty field after a last comma. "Cu,Pb,Site," gives three fields, and 3 - 2
  // + 1 = 2 names; with text after that comma there are four, and 4 - 2 = 2 again.
  const std::size_t ncol = fields.size() - 2 + (lines[0].back() == ',' ? 1 : 0);
  names.assign(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(ncol));
  variables.assign(ncol, {});
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::size_t slot = (l - 1) % 4;
    const char* p = lines[l].data();
    const char* end = p + lines[l].size();
    for (std::size_t j = 0; j < ncol; ++j) {
      float x = 0;
      // from_chars ignores the locale and skips no leading blanks, so an empty or padded field
      // fails. Whatever follows the last variable's number is not read.
      const std::from_chars_result r = std::from_chars(p, end, x);
      if (r.ec != std::errc()) return false;
      // The first of a site's four lines adds the site to each variable, and the next three fill
      // its remaining slots through back().
      if (slot == 0) variables[j].emplace_back(4, 0.0f);
      variables[j].back()[slot] = x;
      p = r.ptr;
      if (p != end && *p == ',') ++p;
    }
  }
  return true;
}

TableSummary run_facts() {
  TableSummary s;
  s.program = "VELMARO4B_EN";
  s.version = "1.0.0";
  s.build = "linux x86-64, test build";
  s.table_path = "examples/nitrate-lettuce.csv";
  s.table_bytes = 0;
  s.date_time_utc = "2026-12-16T04:17:01Z";
  s.k = 2.0f;
  s.p = 95.0f;
  return s;
}

TableSummary example_summary(const std::string& path) {
  TableSummary s = run_facts();
  s.table_path = path;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Opening at the end makes the position equal to the size in bytes.
  s.table_bytes = in ? static_cast<std::uint64_t>(in.tellg()) : 0;
  std::vector<std::vector<SiteValues>> variables;
  // On failure the results stay empty, though the names may already be filled.
  if (!read_table(path, s.names, variables)) return s;
  for (std::size_t j = 0; j < variables.size(); ++j)
    s.results.push_back(analysed(s.names[j], variables[j], s.k, s.p));
  return s;
}

TableSummary generated_summary(int n) {
  TableSummary s = run_facts();
  s.table_path = "tables/<generated> & \"hostile\".csv";
  s.table_bytes = 123456;
  Stream rnd;
  // Names that a header may hold: markup, formulas, quotes and commas,
  // bytes that are not UTF-8, control characters, a long name.
  const std::vector<std::string> special = {
      "<script>alert(1)</script>",
      "<img src=x onerror=alert(1)>",
      "=HYPERLINK(\"http://example.invalid\",\"click\")",
      "Fe\xFF\xFE total",
      "Cu, \"total\" & <Pb>",
      "Nitrate in lettuce, dry mass basis, mg/kg (long header name)",
      "Zn \xC2\xB5g/kg",
      "Pb\tdissolved",
      "-Cd",
      "",
  };
  // The stream is drawn in one fixed order, so a smaller n gives the first variables of a larger
  // one. An added or removed draw changes the values that follow it.
  for (int j = 0; j < n; ++j) {
    const std::string name =
        static_cast<std::size_t>(j) < special.size() ? special[static_cast<std::size_t>(j)] : "Var" + std::to_string(j + 1);
    // 1. A nested table: site, sample and analysis deviations about a level.
    int sites = 8 + static_cast<int>(rnd.next() * 30);
    // Five sites are fewer than the 8 recommended. The draw above is made anyway, which keeps the
    // stream in step.
    if (j % 7 == 3) sites = 5;
    const double level = std::pow(10.0, 1 + rnd.next() * 3);
    const double sg = level * (0.05 + rnd.next() * 0.4);
    const double ss = level * rnd.next() * 0.12 * (j % 5 == 2 ? 0.0 : 1.0);
    const double sa = level * (0.01 + rnd.next() * 0.06);
    std::vector<SiteValues> values;
    for (int i = 0; i < sites; ++i) {
      const double g = level + sg * rnd.normal();
      SiteValues site(4);
      for (int b = 0; b < 2; ++b) {
        const double smp = g + ss * rnd.normal();
        for (int a = 0; a < 2; ++a) site[static_cast<std::size_t>(b * 2 + a)] = static_cast<float>(smp + sa * rnd.normal());
      }
      values.push_back(site);
    }
    // 2. Special tables: values zero or negative, a mean of exactly zero,
    //    every value the same, an outlier.
    if (j == 11) values[0][1] = 0.0f, values[2][3] = -1.5f;
    // Each site adds up to exactly zero, as in 1, -1, 2, -2, and such small whole numbers are
    // exact in a float.
    if (j == 12)
      for (std::size_t i = 0; i < values.size(); ++i) {
        const float a = static_cast<float>(i + 1), b = static_cast<float>(i + 2);
        values[i] = {a, -a, b, -b};
      }
    if (j == 13)
      for (SiteValues& site : values) site = {7.0f, 7.0f, 7.0f, 7.0f};
    if (j == 14) values[1][2] *= 8.0f;
    s.names.push_back(name);
    VariableResult v = analysed(name, values, s.k, s.p);

    // 3. Made-up intervals on some variables (the figures' own values,
    //    widened): the writers only show them.
    if (j % 2 == 0) {
      ClassicalIntervals& ci = v.intervals;
      ci.computed = true;
      // Indexes 4, 14 and so on get 3.2, below the limit of 4 for the note on wide intervals. The
      // others get at least 6 + 5 × 0.8 = 10.
      const double dof = j % 10 == 4 ? 3.2 : 6 + sites * 0.8;
      const double wide = 1 + 2.5 / std::sqrt(dof);
      auto around = [&](float x) { return Interval{double(x) / wide, double(x) * wide}; };
      ci.sd_analytical = around(v.classical.sd[analytical]);
      // An estimate of 0 would give an interval from 0 to 0, so the upper end is taken from the
      // analytical SD instead.
      ci.sd_sampling = v.classical.sampling_set_to_zero ? Interval{0.0, double(v.classical.sd[analytical]) * 0.8}
                                                        : around(v.classical.sd[sampling]);
      ci.sd_measurement = around(v.classical.sd[measurement]);
      ci.urel_measurement = around(v.classical.urel[2]);
      ci.dof_measurement = dof;
      ci.k_t = 1.96 + 2.4 / dof;
      ci.urel_measurement_kt = double(v.classical.urel[2]) * ci.k_t / 2;
    }
    // Together with the even indexes above this gives all four mixes: 0 has both kinds of
    // interval, 2 the first only, 3 the bootstrap only and 1 neither.
    if (j % 3 == 0) {
      BootstrapIntervals& bs = v.bootstrap;
      bs.replicates = 2000;
      bs.seed = 20261216ull + static_cast<unsigned long long>(j);
      auto around = [&](float x, double f) { return Interval{double(x) / f, double(x) * f}; };
      bs.sd_measurement = around(v.robust.sd[measurement], 1.3);
      bs.urel_measurement = around(v.robust.urel[2], 1.3);
      bs.share_geochemical = around(v.robust.share[geochemical], 1.05);
      bs.share_sampling = around(v.robust.share[sampling], 1.6);
      bs.share_analytical = around(v.robust.share[analytical], 1.4);
    }
    // 4. Made-up level ends on two variables.
    if (j == 15) v.robust.level[2].end = LevelEnd::cycle, v.robust.level[2].cycle_length = 2;
    // Only the reported end changes, not the figures already computed. This needs n of at least
    // 17.
    if (j == 16) v.robust.level[1].end = LevelEnd::bound, v.robust.level[1].passes = 100000;
    s.results.push_back(v);
  }
  return s;
}

}  // namespace velmaro

namespace velmaro {

std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool in_quotes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (in_quotes) {
      // Inside quotes a doubled quote stands for one, and the extra step of i skips the second:
      // "a""b" reads as a"b.
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (ch == '"') in_quotes = false;
      else field += ch;
    } else if (ch == '"' && field.empty() && !quoted) {
      in_quotes = quoted = true;
    } else if (ch == ',') {
      row.push_back(field), field.clear(), quoted = false;
    } else if (ch == '\n') {
      row.push_back(field), field.clear(), quoted = false;
      rows.push_back(row), row.clear();
    } else {
      field += ch;
    }
  }
  // Saves a last row that has no line end. After a final line end both are empty, so no extra row
  // appears.
  if (!field.empty() || !row.empty()) row.push_back(field), rows.push_back(row);
  return rows;
}

}  // namespace velmaro
