// Fuzz target: the command line's table reader on any bytes.
//
// The first byte chooses what the options would settle (the layout, the
// separator, the decimal mark); the rest is the table. Afterwards:
//   - the reading in two parts gives what the reading in one part gives;
//   - a table read without a fault has 1 to 499 variables and 1 to 2000
//     sites, none without a name, and written back as a stacked comma table
//     (every value by its shortest text, every name quoted) it reads again
//     as the same names, sites and value bits;
//   - a refused table has its message, which names the table.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "cli/table_messages.h"
#include "harness.h"
#include "tables/read_table.h"
#include "text/shortest.h"

using namespace velmaro;
using namespace velmaro::fuzz;

namespace {

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool same_reading(const TableRead& a, const TableRead& b) {
  if (a.fault != b.fault || a.names != b.names || a.sites != b.sites || a.bad.size() != b.bad.size() ||
      a.empty_rows != b.empty_rows || a.units_line != b.units_line || a.line != b.line || a.count != b.count)
    return false;
  for (std::size_t k = 0; k < a.bad.size(); ++k)
    if (a.bad[k].line != b.bad[k].line || a.bad[k].column != b.bad[k].column || a.bad[k].text != b.bad[k].text)
      return false;
  if (a.fault != TableFault::none) return true;
  for (std::size_t i = 0; i < a.sites.size(); ++i)
    for (std::size_t v = 0; v < a.names.size(); ++v)
      for (int p = 1; p <= 4; ++p)
        if (bits_of(a.value(i, v, p)) != bits_of(b.value(i, v, p))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  TableChoices choice;
  constexpr Layout layouts[4] = {Layout::found, Layout::stacked, Layout::wide, Layout::long_rows};
  constexpr char separators[4] = {0, ',', ';', '\t'};
  constexpr char marks[4] = {0, 0, '.', ','};
  choice.layout = layouts[pick & 3];
  choice.separator = separators[(pick >> 2) & 3];
  choice.decimal = marks[(pick >> 4) & 3];

  static TableRead one;
  static TableRead two;
  choice.two_part_size = std::numeric_limits<std::size_t>::max();
  read_table(bytes, choice, one);
  choice.two_part_size = 1;
  read_table(bytes, choice, two);
  check(same_reading(one, two), "the reading in two parts differs from the reading in one");

  if (one.fault != TableFault::none) {
    const std::vector<std::string> lines = table_refusal_lines("t.csv", one);
    check(!lines.empty() && lines[0].rfind("t.csv: refused: ", 0) == 0, "a refusal without its message");
    return 0;
  }
  check(!one.names.empty() && one.names.size() <= 499, "variables out of bounds");
  check(!one.sites.empty() && one.sites.size() <= 2000, "sites out of bounds");
  for (const std::string& s : one.sites) check(!s.empty() && trim_blanks(s) == s, "a site without a name");

  // The result written back as a stacked comma table reads as itself.
  std::string site_title = "site#";
  for (;;) {
    bool taken = false;
    for (const std::string& n : one.names) taken = taken || trim_blanks(n) == site_title;
    if (!taken) break;
    site_title += '#';
  }
  std::string text;
  for (const std::string& n : one.names) text += quoted(n) + ",";
  text += site_title + "\n";
  for (std::size_t i = 0; i < one.sites.size(); ++i)
    for (int p = 1; p <= 4; ++p) {
      for (std::size_t v = 0; v < one.names.size(); ++v) text += shortest(one.value(i, v, p)) + ",";
      text += quoted(one.sites[i]) + "\n";
    }
  TableChoices again;
  again.layout = Layout::stacked;
  again.separator = ',';
  again.decimal = '.';
  again.site = site_title;
  static TableRead back;
  read_table(text, again, back);
  check(back.fault == TableFault::none, "the table written back is refused");
  check(back.names == one.names && back.sites == one.sites, "the names written back differ");
  for (std::size_t i = 0; i < one.sites.size(); ++i)
    for (std::size_t v = 0; v < one.names.size(); ++v)
      for (int p = 1; p <= 4; ++p)
        check(same_float(back.value(i, v, p), one.value(i, v, p)), "a value written back differs");
  return 0;
}
