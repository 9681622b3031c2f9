/*
 * Turns the outcome of reading a table into console text: how it was read, which designs its
 * variables have, a sample of its values, or why it was refused and how to mend it. The functions
 * take the finished `TableRead` by const reference, keep no state between calls and return strings
 * without line ends; printing is left to the caller. For a table that was read, the design lines
 * draw on the design text and the left-out note, so the wording stays the same wherever a design
 * is named. For a refused one, the fault decides what the shared fields mean: `count`, `lines`,
 * `found` and `subject` hold different things from one fault to the next, so read them only under
 * their own case.
 */
#include "cli/table_messages.h"

#include "record/capacities.h"
#include "report/shortest.h"

namespace velmaro {

namespace {

// Quotes inside the text are not escaped: a title that holds a quote is shown as it stands.
std::string q(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Names the first `most` items and counts the rest, so that a wide table cannot flood the line: 15
// items with the default 12 give twelve names, then " and 3 more". An empty list gives an empty
// string.
std::string listed(const std::vector<std::string>& items, std::size_t most = 12) {
  std::string out;
  for (std::size_t k = 0; k < items.size() && k < most; ++k) out += (k ? ", " : "") + q(items[k]);
  if (items.size() > most) out += " and " + integer_text(static_cast<long>(items.size() - most)) + " more";
  return out;
}

// The caller spells out both forms, so they can carry a verb or a colon as well ("site differs",
// "sites differ"). The singular is for exactly 1; 0 takes the plural.
std::string plural(long n, std::string_view one, std::string_view many) {
  return integer_text(n) + " " + std::string(n == 1 ? one : many);
}

// Bounds the cells listed one by one in the bad-cells refusal; the hints after the list still take
// account of the cells beyond it.
constexpr std::size_t cells_named = 20;

// The switch has no default, so a compiler can warn when a new kind is not handled; the return
// after it covers a value outside the enumeration.
std::string_view bad_kind_text(BadCell::Kind k) {
  switch (k) {
    case BadCell::Kind::empty: return "an empty cell";
    case BadCell::Kind::below_limit: return "below a limit, not the measured value";
    case BadCell::Kind::thousands: return "a thousands separator";
    case BadCell::Kind::not_a_number: return "not a number";
  }
  return "not a number";
}

// The tag of position p (from 0) on a grid of `analyses` a sample: S1A1 ...
std::string position_tag(int p, int analyses = 2) {
  // The quotient picks the sample and the remainder the analysis, both counted from 1 in the tag.
  // With 3 analyses a sample, p = 4 gives 4 / 3 + 1 = 2 and 4 % 3 + 1 = 2: S2A2. `analyses` must
  // not be 0.
  return "S" + integer_text(p / analyses + 1) + "A" + integer_text(p % analyses + 1);
}

// A negative `r` stands for samples that do not share one number of analyses, so no figure is
// printed for it.
std::string shape_text(int b, int r) {
  if (r < 0) return plural(b, "sample", "samples") + " of different numbers of analyses";
  return plural(b, "sample", "samples") + " of " + plural(r, "analysis", "analyses");
}

}  // namespace

// A tab is spelt out because it would look like blank space between the quotes.
std::string separator_text(char sep) {
  if (sep == '\t') return "tab";
  return "'" + std::string(1, sep) + "'";
}

// Builds one line from left to right. The fixed parts are always there; units row, empty rows,
// empty columns and passed-over columns are mentioned only when there are some, with 0 as "none"
// for the numbers.
std::string table_line(std::string_view table, const TableRead& t) {
  std::string line = std::string(table) + ": " + std::string(layout_name(t.layout)) + " layout, separator " +
                     separator_text(t.separator) + ", decimal " + (t.decimal == ',' ? "comma" : "point") + ", " +
                     std::string(encoding_name(t.encoding));
  if (t.encoding == Encoding::windows1252) line += " (converted to UTF-8)";
  line += "; site column " + q(t.site_column);
  // The sample and analysis titles are named for the long layout alone, where those labels stand
  // in columns of their own.
  if (t.layout == Layout::long_rows)
    line += ", sample column " + q(t.sample_column) + ", analysis column " + q(t.analysis_column);
  line += "; " + std::string(t.names.size() == 1 ? "variable " : "variables ") + listed(t.names, 8);
  if (!t.passed_over.empty()) line += "; passed over: " + listed(t.passed_over, 8);
  if (t.units_line != 0) line += "; units row (line " + integer_text(t.units_line) + ") passed over";
  if (t.empty_rows != 0) line += "; " + plural(t.empty_rows, "empty row", "empty rows");
  if (t.empty_columns != 0) line += "; " + plural(t.empty_columns, "empty column", "empty columns");
  line += "; " + plural(static_cast<long>(t.sites.size()), "site", "sites");
  return line;
}

std::string design_text(const VariableDesign& d) {
  switch (d.kind) {
    case DesignKind::balanced: return "balanced 2 x 2";
    case DesignKind::extended:
      return plural(d.samples, "sample", "samples") + " x " + plural(d.analyses, "analysis", "analyses");
    case DesignKind::unbalanced: return "unbalanced";
    case DesignKind::duplicates: return "duplicate samples only";
  }
  return {};
}

// `v` indexes `names` and `designs` alike, and `left_out` holds indices into `sites`, which are
// turned into names here. An empty string means no site was left out, and callers test for that.
std::string left_out_note(const TableRead& t, std::size_t v) {
  const VariableDesign& d = t.designs[v];
  if (d.left_out.empty()) return {};
  std::vector<std::string> names;
  for (const std::uint32_t i : d.left_out) names.push_back(t.sites[i]);
  return t.names[v] + ": " + plural(static_cast<long>(d.left_out.size()), "site", "sites") +
         " left out, fewer than two samples holding a value: " + listed(names, 20);
}

// Gives an empty list when every design is whole, so an ordinary table adds no lines. Otherwise
// the variables that are not whole get a line each, in table order, and the whole ones are just
// counted and summed up at the end.
std::vector<std::string> design_lines(const TableRead& t) {
  std::vector<std::string> out;
  if (t.every_design_whole()) return out;
  long whole = 0;
  for (std::size_t v = 0; v < t.designs.size(); ++v) {
    const VariableDesign& d = t.designs[v];
    if (d.whole()) {
      ++whole;
      continue;
    }
    // One figure when all the sites counted hold equally many values, else a range such as "2 to
    // 4".
    const std::string values = d.fewest == d.most ? integer_text(d.fewest)
                                                  : integer_text(d.fewest) + " to " + integer_text(d.most);
    // The total is added only where sites were left out: "20 sites", but "18 of 20 sites" when two
    // are not used.
    const std::string at = d.used.size() == t.sites.size()
                               ? plural(static_cast<long>(d.used.size()), "site", "sites")
                               : integer_text(static_cast<long>(d.used.size())) + " of " +
                                     plural(static_cast<long>(t.sites.size()), "site", "sites");
    out.push_back("  " + t.names[v] + ": " + values + (d.most == 1 ? " value at " : " values at ") + at + " (" +
                  design_text(d) + ")");
    const std::string note = left_out_note(t, v);
    if (!note.empty()) out.push_back("  note: " + note);
  }
  if (whole > 0)
    out.push_back("  the other " + plural(whole, "variable", "variables") + ": 4 values at every site (balanced 2 x 2)");
  return out;
}

// Tells of the names given to --analytical-sd that have no effect on this table: those it does not
// hold, and those whose design is not duplicate samples. A name that is put to use yields no note.
std::vector<std::string> analytical_sd_notes(const TableRead& t, const std::vector<std::string>& named) {
  std::vector<std::string> out;
  for (const std::string& n : named) {
    // Blanks around either name are ignored in the match. When nothing matches, `v` ends at
    // `names.size()`, which must be tested before `designs[v]` is read.
    std::size_t v = 0;
    while (v < t.names.size() && trim_blanks(t.names[v]) != trim_blanks(n)) ++v;
    if (v == t.names.size()) out.push_back("  note: --analytical-sd: no variable " + q(n) + " in this table");
    else if (t.designs[v].kind != DesignKind::duplicates)
      out.push_back("  note: --analytical-sd: " + q(n) + " has duplicate analyses of its own; the SD given is not used");
  }
  return out;
}

// Shows the first variable alone, for at most `sites` sites, so that a reader can compare the
// cells with the positions they were given.
std::vector<std::string> check_lines(const TableRead& t, int sites) {
  std::vector<std::string> out;
  // Without this return, `names[0]` below would read past an empty list.
  if (t.names.empty()) return out;
  for (std::size_t i = 0; i < t.sites.size() && i < static_cast<std::size_t>(sites); ++i) {
    std::string line = "  site " + q(t.sites[i]) + ": " + t.names[0];
    // `value` counts positions from 1 and `position_tag` from 0, hence the `p - 1`. An absent
    // value is shown as "-" to keep it apart from a measured zero.
    for (int p = 1; p <= t.positions(); ++p) {
      const float x = t.value(i, 0, p);
      line += " " + position_tag(p - 1, t.analyses) + " " + (is_absent(x) ? std::string("-") : shortest(x));
    }
    out.push_back(line);
  }
  return out;
}

// The first line names the table and the fault; the indented ones after it say how to mend it.
// Most cases return at once, and those whose number of lines varies build a vector first.
std::vector<std::string> table_refusal_lines(std::string_view table, const TableRead& t) {
  const std::string head = std::string(table) + ": refused: ";
  const std::string layouts = "  --layout stacked|wide|long, --site TITLE, --sample TITLE, --analysis TITLE settle it";
  switch (t.fault) {
    case TableFault::bad_encoding:
      return {head + "the text is UTF-16 (it starts with a byte-order mark) but is cut or damaged",
              "  save the table again, as UTF-8 text (CSV UTF-8)"};
    case TableFault::unclosed_quote:
      return {head + "a quote opened on line " + integer_text(t.line) + " is never closed",
              "  every quoted field ends with a quote; look at that line"};
    case TableFault::no_header:
      return {head + "the file holds no text", "  name the table that holds the values"};
    case TableFault::no_separator:
      return {head + "the header holds no separator (comma, semicolon or tab)",
              "  the header names the variables and the site column, separated; --separator sets it"};
    // Needs two entries in `found`, neither of them empty: the first character of each is one of
    // the tied separators.
    case TableFault::two_separators:
      return {head + "the header holds as many " + separator_text(t.found[0][0]) + " as " +
                  separator_text(t.found[1][0]) + ": which separates the fields?",
              "  --separator , (or ; or tab) settles it"};
    case TableFault::two_layouts:
      return {head + "the header fits the wide layout (titles with S1A1 ... S2A2) and the long one "
                     "(sample and analysis columns)",
              layouts};
    case TableFault::column_not_found:
      return {head + "no column titled " + q(t.subject) + "; the header holds " + listed(t.found), layouts};
    case TableFault::variable_not_found:
      return {head + "--variables: no variable " + q(t.subject) + "; the table's variables are " + listed(t.found),
              "  name them as the header writes them"};
    case TableFault::no_site_column:
      return {head + "no site column: the header holds " + listed(t.found),
              "  title the site column \"Site\", or name it with --site"};
    case TableFault::no_variables:
      return {head + "no column of values: the header holds " + listed(t.found),
              "  every variable's column holds measured values; --variables names them"};
    // The 499 here and the 2000 for sites are written into the text, so they do not follow a
    // change of the limits by themselves.
    case TableFault::too_many_variables:
      return {head + integer_text(t.count) + " variables, more than 499",
              "  pick at most 499 with --variables, or split the table"};
    case TableFault::no_data_rows:
      return {head + "no data row after the header",
              "  the values follow the header, one row each (four rows a site in the stacked layout)"};
    case TableFault::too_many_sites:
      return {head + integer_text(t.count) + " sites, more than 2000", "  split the table into tables of at most 2000 sites"};
    case TableFault::row_count:
      return {head + integer_text(t.count) + " data rows in the stacked layout, not a multiple of 4",
              "  every site takes four rows (S1A1, S1A2, S2A1, S2A2); look for a missing or extra row"};
    // Here `count` is the number of the site in the table, not an amount, and `lines` holds the
    // file lines of its rows.
    case TableFault::site_names: {
      std::string rows;
      for (std::size_t k = 0; k < t.lines.size(); ++k) rows += (k ? ", " : "") + integer_text(t.lines[k]);
      return {head + "the four rows of site " + integer_text(t.count) + " (lines " + rows + ") carry different site names: " +
                  listed(t.found),
              "  the four rows of a site carry the same name; look for a missing or extra row before them,",
              "  or, if the site column is not " + q(t.site_column) + ", name it with --site TITLE"};
    }
    case TableFault::wide_positions:
      return {head + "variable " + q(t.subject) + " has the columns " + listed(t.found) +
                  " of one position",
              "  title each of its columns with a position of its own (S1A1, S1A2, S2A1, S2A2, ...)"};
    case TableFault::labels:
      return {head + "column " + q(t.subject) + " holds the labels " + listed(t.found) + ", not 2 to 5",
              "  the sample and the analysis column each hold 2 to 5 labels (1 and 2, A and B, ...)"};
    // Here `lines` holds no line numbers but how many rows were found for each position, in tag
    // order; 0 is shown as "missing".
    case TableFault::site_rows: {
      std::string held;
      for (int p = 0; p < t.positions() && static_cast<std::size_t>(p) < t.lines.size(); ++p)
        held += std::string(p ? ", " : "") + position_tag(p, t.analyses) + " " +
                (t.lines[static_cast<std::size_t>(p)] == 0 ? std::string("missing")
                                                            : plural(t.lines[static_cast<std::size_t>(p)], "row", "rows"));
      std::vector<std::string> out{head + "site " + q(t.subject) + " has " + held};
      // `count` includes the site already named, so 3 gives "2 other sites have".
      if (t.count > 1) out.push_back("  and " + plural(t.count - 1, "other site has", "other sites have") + " a row twice too");
      out.push_back("  every site has at most one row of each sample and analysis (S1A1, S1A2, S2A1, S2A2, ...)");
      return out;
    }
    case TableFault::bad_cells: {
      std::vector<std::string> out{head + plural(static_cast<long>(t.bad.size()), "cell is not a value:", "cells are not values:")};
      bool limit = false;
      bool empty = false;
      bool thousands = false;
      // Runs over all the bad cells, even those past the listing bound, because the three flags
      // choose the hints: with 25 cells, 20 are listed and "and 5 more" follows, yet an empty cell
      // at place 23 still brings its hint.
      for (std::size_t k = 0; k < t.bad.size(); ++k) {
        const BadCell& b = t.bad[k];
        limit = limit || b.kind == BadCell::Kind::below_limit;
        empty = empty || b.kind == BadCell::Kind::empty;
        thousands = thousands || b.kind == BadCell::Kind::thousands;
        if (k < cells_named)
          out.push_back("  line " + integer_text(b.line) + ", column " + q(b.column) + ": " + q(b.text) + " (" +
                        std::string(bad_kind_text(b.kind)) + ")");
      }
      if (t.bad.size() > cells_named) out.push_back("  and " + integer_text(static_cast<long>(t.bad.size() - cells_named)) + " more");
      if (limit)
        out.push_back("  the method needs the measured value, even below the limit or negative: ask the laboratory "
                      "for it, or leave the variable out with --variables");
      if (empty) out.push_back("  fill every cell of a variable with its measured value; an empty cell is never taken as zero");
      if (thousands) out.push_back("  save the table without thousands separators");
      return out;
    }
    case TableFault::design: {
      std::string sites;
      // `lines` runs beside `found` but may be shorter; a site without a known line is named
      // without one.
      for (std::size_t k = 0; k < t.found.size(); ++k)
        sites += (k ? ", " : "") + q(t.found[k]) + (k < t.lines.size() && t.lines[k] != 0 ? " (line " + integer_text(t.lines[k]) + ")" : "");
      // A negative `count` selects this message and carries its number of sites with the sign
      // turned: -3 is printed as 3.
      if (t.count < 0 || t.shape_samples == 0) {
        const long left = t.count < 0 ? -t.count : 0;
        return {head + "variable " + q(t.subject) + ": " + plural(left, "site holds", "sites hold") +
                    " two samples with a value, fewer than two; the others hold one sample or none: " + sites,
                "  the analysis compares sites of two samples or more; leave the variable out with --variables"};
      }
      std::vector<std::string> out;
      // Fewer than 2 analyses also takes in the negative value for mixed numbers, which
      // `shape_text` puts into words. From 2 upwards the shape is the one the other sites share,
      // and the sites that depart from it are named.
      if (t.shape_analyses < 2)
        out.push_back(head + "variable " + q(t.subject) + ": its sites hold " +
                      shape_text(t.shape_samples, t.shape_analyses) + ", a design the program does not analyse: " + sites);
      else
        out.push_back(head + "variable " + q(t.subject) + ": " + plural(t.count, "site differs", "sites differ") +
                      " from the others' " + shape_text(t.shape_samples, t.shape_analyses) + ": " + sites +
                      (t.count > static_cast<long>(t.found.size()) ? " and " + integer_text(t.count - static_cast<long>(t.found.size())) + " more" : ""));
      out.push_back("  every site holds two samples of one or two analyses each, or every site the same b samples of r");
      out.push_back("  analyses (2 to 5 each); leave a value's cell empty where it does not exist, or leave the");
      out.push_back("  variable out with --variables");
      return out;
    }
    case TableFault::design_too_large: {
      // Both shape figures must be above 0, since their product is the divisor below. That
      // division rounds down, so the number of sites advised stays within the bound: a bound of
      // 1000 with 3 samples of 2 analyses would give 166 sites, or 996 values.
      const long values = t.count * t.shape_samples * t.shape_analyses;
      const long fits = level_values / (t.shape_samples * t.shape_analyses);
      return {head + "variable " + q(t.subject) + ": " + plural(t.count, "site", "sites") + " of " +
                  shape_text(t.shape_samples, t.shape_analyses) + " hold " + integer_text(values) +
                  " values, more than the " + integer_text(level_values) + " the robust analysis takes at a level",
              "  analyse at most " + integer_text(fits) + " sites of this design in one table (split the table by"
              " sites), or leave the variable out with --variables"};
    }
    case TableFault::none:
      break;
  }
  // Reached for `none` or a value outside the enumeration, so the caller gets a line even then.
  return {head + "it could not be read"};
}

}  // namespace velmaro
