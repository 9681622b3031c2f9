#include "staging/load.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/bits.h"
#include "platform/fpenv.h"
#include "text/fields.h"

namespace velmaro {
namespace {

// The values of one variable, as the first phase formats them: four a
// site.
struct Variable {
  std::vector<std::array<float, 4>> values, logs;
};

// A value line as the first phase writes it.
std::string value_line(const float* v) {
  char line[4 * (free_item_width + 1)];
  return std::string(line, static_cast<std::size_t>(free_floats(line, v, 4))) + "\r\n";
}

// The text of one work file: the name line, then a line a site.
std::string work_file(const std::vector<std::array<float, 4>>& v) {
  std::string text = "Cu\r\n";
  for (const auto& site : v) text += value_line(site.data());
  return text;
}

// What a load leaves: the designs, how it stopped, where both files stand,
// and the flags it raised.
struct Outcome {
  Design d;
  Loaded l;
  long lines[2] = {};
  unsigned flags = 0;
};

// Loads one variable from the two texts: with load_variable, or (split)
// each file's part on its own, the logarithms' first, then joined.
void load(int sites, const std::string& anov_text, const std::string& anovln_text,
          const Written& written, Outcome& o, bool split = false) {
  static TextIn anov, anovln;
  static Design before;
  static char block[site_block * written_line_width];
  clear_design(before, sites);
  for (int i = 1; i <= sites; ++i) before.x(i, 1, 2) = before.ln(i, 2, 1) = 7.0f;
  clear_design(o.d, sites);
  open_memory(anov, "ANOV.TXT", anov_text.data(), anov_text.size());
  open_memory(anovln, "ANOVLN.TXT", anovln_text.data(), anovln_text.size());
  fp_clear();
  if (split) {
    LoadedPart values, logs;
    load_part(anovln, true, before, o.d, nullptr, logs, written, block);
    load_part(anov, false, before, o.d, o.l.field, values, written, o.l.block);
    join_parts(values, logs, anov, anovln, o.l);
  } else {
    load_variable(anov, anovln, before, o.d, o.l, written);
  }
  o.flags = fp_flags();
  o.lines[0] = anov.line;
  o.lines[1] = anovln.line;
  fp_clear();
}

// With `stop_flags` false, the flags only where the load did not stop:
// each part of a split load reads its file up to its own stop (after a stop
// the run ends with an error, and no flag is shown).
void expect_same(int sites, const Outcome& a, const Outcome& b, bool stop_flags = true) {
  EXPECT_EQ(a.l.stop, b.l.stop);
  EXPECT_EQ(a.l.file == nullptr ? "" : name_of(*a.l.file), b.l.file == nullptr ? "" : name_of(*b.l.file));
  // How the read stopped, where it did (the message of the stop).
  if (a.l.stop == Loaded::Stop::values) {
    EXPECT_EQ(a.l.result.status, b.l.result.status);
    EXPECT_EQ(a.l.result.item, b.l.result.item);
    EXPECT_EQ(a.l.result.line, b.l.result.line);
    EXPECT_EQ(std::string(a.l.result.text, static_cast<std::size_t>(a.l.result.text_len)),
              std::string(b.l.result.text, static_cast<std::size_t>(b.l.result.text_len)));
  }
  if (stop_flags || a.l.stop == Loaded::Stop::none) {
    EXPECT_EQ(a.flags, b.flags);
  }
  // After a stop the run ends with its message: nothing else of the load is
  // used.
  if (a.l.stop != Loaded::Stop::none) return;
  EXPECT_EQ(a.lines[0], b.lines[0]);
  EXPECT_EQ(a.lines[1], b.lines[1]);
  for (int i = 1; i <= sites; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(bits_of(a.d.x(i, j, k)), bits_of(b.d.x(i, j, k))) << i << j << k;
        EXPECT_EQ(bits_of(a.d.ln(i, j, k)), bits_of(b.d.ln(i, j, k))) << i << j << k;
      }
}

// Taking the lines as written must give exactly what reading them gives:
// the same values, stop, line numbers and flags, whatever the work files
// hold by the time they are read, whether the lines are known by the
// digests of their blocks or formatted again.
TEST(LoadVariable, LinesTakenAsWrittenReadTheSameAsReadLines) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float inf = std::numeric_limits<float>::infinity();
  const Variable plain = {{{1.5f, 2.25f, 0.1f, 1e-20f}, {3e30f, -4.0f, 0.0f, -0.0f}, {5, 6, 7, 8}},
                          {{0.405465f, 0.81093f, -2.302585f, -46.0517f}, {69.4766f, NAN, -inf, -inf},
                           {1.609438f, 1.791759f, 1.94591f, 2.079442f}}};
  Variable special = plain;
  special.values[1][2] = tiny;  // reads back with underflow
  special.logs[2][0] = NAN;
  special.values[2][3] = inf;
  // Sites in several blocks of lines taken at once.
  Variable many;
  std::mt19937 rng(3);
  std::lognormal_distribution<float> level(1.0f, 1.5f);
  for (int i = 0; i < 1300; ++i) {
    std::array<float, 4> v, l;
    for (int k = 0; k < 4; ++k) {
      v[static_cast<std::size_t>(k)] = level(rng);
      l[static_cast<std::size_t>(k)] = std::log(v[static_cast<std::size_t>(k)]);
    }
    many.values.push_back(v);
    many.logs.push_back(l);
  }
  // The same with values that do not read back plain in some blocks: their
  // lines are read, the others in the block taken as written.
  Variable many_special = many;
  many_special.values[19][1] = tiny;
  many_special.logs[699][3] = -inf;
  many_special.logs[1200][0] = NAN;
  // Where site i's line begins in a work file of many (after the name line).
  const auto line_of_site = [](int i) { return static_cast<std::size_t>(4 + (i - 1) * 70); };

  struct Case {
    const char* what;
    const Variable* written;
    // Changes the work files' text after writing.
    std::function<void(std::string& anov, std::string& anovln)> change;
  };
  const Case cases[] = {
      {"as written", &plain, [](std::string&, std::string&) {}},
      {"special values", &special, [](std::string&, std::string&) {}},
      {"a digit changed", &plain,
       [](std::string& a, std::string&) { a[a.find("2.25")] = '3'; }},
      {"LF line ends", &plain,
       [](std::string& a, std::string& l) {
         for (std::string* t : {&a, &l})
           for (std::size_t p; (p = t->find("\r\n")) != std::string::npos;) t->erase(p, 1);
       }},
      {"a blank at a line end", &plain,
       [](std::string& a, std::string&) { a.insert(a.find("\r\n", 6), " "); }},
      {"a null value keeps the value before", &plain,
       [](std::string& a, std::string&) { a.replace(a.find("2.25") - 1, 5, ","); }},
      {"a line split in two", &plain,
       [](std::string&, std::string& l) { l.insert(l.find("0.81093") + 10, "\r\n"); }},
      {"values on one line, none on the next", &plain,
       [](std::string& a, std::string&) { a.insert(a.find("\r\n", 6), " 9 9 9 9"); }},
      {"a bad number", &plain, [](std::string& a, std::string&) { a[a.find("6.0")] = 'x'; }},
      {"the file ends early", &plain,
       [](std::string& a, std::string&) { a.resize(a.rfind("\r\n", a.size() - 3)); }},
      {"no name line", &plain, [](std::string& a, std::string&) { a.clear(); }},
      {"many sites as written", &many, [](std::string&, std::string&) {}},
      {"many sites, a digit changed in the second block and a null in the third", &many,
       [&](std::string& a, std::string& l) {
         a[line_of_site(700) + 10] = a[line_of_site(700) + 10] == '1' ? '2' : '1';
         l.replace(line_of_site(1100), 17, ",");
       }},
      {"many sites, LF line ends in the logarithms from the second block on", &many,
       [&](std::string&, std::string& l) {
         for (std::size_t p = line_of_site(600); (p = l.find("\r\n", p)) != std::string::npos;)
           l.erase(p, 1);
       }},
      {"many sites, a bad number in the logarithms' first block", &many,
       [&](std::string&, std::string& l) { l[line_of_site(20) + 40] = 'x'; }},
      {"many sites, the values end in the second block", &many,
       [&](std::string& a, std::string&) { a.resize(line_of_site(800) + 30); }},
      {"many sites, some values not plain", &many_special, [](std::string&, std::string&) {}},
      // Stops in both files: the first in the order of the reading counts.
      {"many sites, a bad number in both files at one site", &many,
       [&](std::string& a, std::string& l) {
         a[line_of_site(900) + 40] = 'x';
         l[line_of_site(900) + 10] = 'x';
       }},
      {"many sites, a bad number in the logarithms a site before one in the values", &many,
       [&](std::string& a, std::string& l) {
         a[line_of_site(901) + 10] = 'x';
         l[line_of_site(900) + 60] = 'x';
       }},
      {"many sites, a bad number in the values a site before the logarithms end", &many,
       [&](std::string& a, std::string& l) {
         a[line_of_site(300) + 10] = 'x';
         l.resize(line_of_site(301) + 20);
       }},
      {"no name line in the logarithms, the values end early", &plain,
       [](std::string& a, std::string& l) {
         a.resize(a.rfind("\r\n", a.size() - 3));
         l.clear();
       }},
      {"no name line in either file", &plain,
       [](std::string& a, std::string& l) {
         a.clear();
         l.clear();
       }},
      {"many sites, some values not plain, a digit changed in a block with one", &many_special,
       [&](std::string&, std::string& l) {
         l[line_of_site(650) + 10] = l[line_of_site(650) + 10] == '1' ? '2' : '1';
       }},
      {"many sites, some values not plain, their text cut short", &many_special,
       [&](std::string&, std::string& l) { l.resize(line_of_site(1201) + 5); }},
  };
  static MeasurementTable values, logs;
  static Outcome taken, digested, read, split_digested, split_taken, split_read;
  static WrittenDigests digests;
  static char text[nd * written_line_width];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int sites = static_cast<int>(c.written->values.size());
    for (int i = 1; i <= sites; ++i)
      for (int k = 1; k <= 4; ++k) {
        values[i][2][k] = c.written->values[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
        logs[i][2][k] = c.written->logs[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
      }
    std::string anov = work_file(c.written->values);
    std::string anovln = work_file(c.written->logs);
    c.change(anov, anovln);
    // The digests the first phase takes of what it writes.
    format_digested(values, 2, sites, text, digests.values[2]);
    format_digested(logs, 2, sites, text, digests.logs[2]);
    load(sites, anov, anovln, {&values, &logs, 2}, taken);
    load(sites, anov, anovln, {&values, &logs, 2, &digests}, digested);
    load(sites, anov, anovln, {}, read);
    load(sites, anov, anovln, {&values, &logs, 2, &digests}, split_digested, true);
    load(sites, anov, anovln, {&values, &logs, 2}, split_taken, true);
    load(sites, anov, anovln, {}, split_read, true);
    {
      SCOPED_TRACE("formatted again and compared");
      expect_same(sites, taken, read);
    }
    {
      SCOPED_TRACE("known by the blocks' digests");
      expect_same(sites, digested, read);
    }
    // Each file's part on its own, joined, in the three ways.
    for (const Outcome* split : {&split_digested, &split_taken, &split_read}) {
      SCOPED_TRACE(split == &split_digested ? "in parts, by the digests"
                   : split == &split_taken  ? "in parts, formatted again"
                                            : "in parts, read");
      expect_same(sites, *split, read, false);
    }
  }
}

}  // namespace
}  // namespace velmaro
