/*
 * Reads finished CSV text back row by row and writes each cell again with the new separator and
 * decimal mark, quoting where the new text calls for it. Each row ends in a bare line feed.
 */
#include "summary/csv_style.h"

#include "text/decode.h"
#include "text/number.h"

namespace velmaro {

std::string csv_in_style(std::string_view csv, char separator, char decimal) {
  if (separator == ',' && decimal == '.') return std::string(csv);
  std::string out;
  out.reserve(csv.size() + csv.size() / 16);
  RowCursor cur;
  cur.text = csv;
  cur.separator = ',';
  Row row;
  while (next_row(cur, row)) {
    for (std::size_t k = 0; k < row.fields.size(); ++k) {
      if (k > 0) out += separator;
      std::string f(row.fields[k]);
      float x = 0;
      if (k > 0 && !row.quoted[k] && decimal != '.' && to_number(f, x) == NumberStatus::ok)
        for (char& c : f)
          if (c == '.') c = decimal;
      // Tested after the decimal mark is changed: with ',' for both separator and decimal, 1.5 has
      // become 1,5 and must be quoted to stay one cell.
      const bool quote = row.quoted[k] || f.find(separator) != std::string::npos ||
                         f.find('"') != std::string::npos || f.find('\n') != std::string::npos ||
                         f.find('\r') != std::string::npos;
      if (!quote) {
        out += f;
        continue;
      }
      out += '"';
      for (const char c : f) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += '\n';
    row.owned.clear();
  }
  return out;
}

}  // namespace velmaro
