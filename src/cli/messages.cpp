/*
 * Words the messages about a table that was refused, not analysed or ran out of memory, and the
 * texts for progress, the results folder and closing the window. Every function only returns text
 * built from its arguments; the decision to refuse is already made when a Refusal arrives here.
 */
#include "cli/messages.h"

#include "text/shortest.h"

namespace velmaro {

std::vector<std::string> refusal_lines(std::string_view table, const Refusal& why) {
  const std::string name(table);
  using Check = Refusal::Check;
  // There is no default label, so a compiler that warns about unhandled enum values can point out
  // a new check without a text; until it has one it gets the general line after the switch.
  switch (why.check) {
    case Check::line_count:
      return {name + ": refused: " + integer_text(why.data_lines) +
                  " data lines after the header, not a multiple of 4",
              "  every site takes four lines (sample 1 analyses 1 and 2, sample 2 analyses 1 and 2);",
              "  look for a missing or extra line, or an empty line inside or at the end"};
    case Check::header_too_long:
      return {name + ": refused: the header line holds a comma beyond its first 10501 characters",
              "  the variables named beyond them would be lost: shorten the variables' names, or split",
              "  the table into tables of fewer variables"};
    case Check::no_comma:
      // Semicolons win when both are present: 3 semicolons and 5 tabs are reported as 3
      // semicolons, without a word on the tabs.
      if (why.semicolons > 0 || why.tabs > 0)
        return {name + ": refused: the header line holds no comma but " +
                    (why.semicolons > 0 ? integer_text(why.semicolons) + " semicolons" : integer_text(why.tabs) + " tabs"),
                std::string("  the table seems saved with ") +
                    (why.semicolons > 0 ? "semicolons" : "tabs") +
                    " between its fields: save it as comma-separated text (CSV)"};
      return {name + ": refused: the header line holds no comma",
              "  the header names the variables, then the title of the site column, separated by commas"};
    case Check::too_many_variables:
      return {name + ": refused: the header names " + integer_text(why.variables) +
                  " variables, more than 499",
              "  split the table into tables of at most 499 variables"};
    case Check::too_many_sites:
      // Four data lines make a site, so 8004 lines are reported as 2001 sites.
      return {name + ": refused: " + integer_text(why.data_lines / 4) + " sites, more than 2000",
              "  split the table into tables of at most 2000 sites"};
    case Check::no_data_lines:
      return {name + ": refused: no data line after the header",
              "  every site takes four lines after the header; a file whose lines end in a lone CR",
              "  (old Mac line ends) reads as one line: save it with Windows or Unix line ends"};
    // The braces give the two strings a scope of their own; without them the jump to the next case
    // would cross their initialisation, which does not compile.
    case Check::site: {
      std::string lines;
      std::string ids;
      for (int j = 0; j < 4; ++j) {
        if (j > 0) {
          lines += j == 3 ? " and " : ", ";
          ids += ", ";
        }
        lines += integer_text(why.lines[j]);
        ids += shortest(why.identifiers[j]);
      }
      return {name + ": refused: the four lines of site " + integer_text(why.site) + " (lines " + lines +
                  ") carry different site identifiers: " + ids,
              "  the four lines of a site must carry the same identifier; look for a missing or extra",
              "  line before them, or a value missing from a line (every value column must be filled)"};
    }
    case Check::none:
      break;
  }
  return {name + ": refused by its checks"};
}

std::string not_analysed_line(std::string_view table) {
  return std::string(table) + ": not analysed (see the error above)";
}

// The line ends are already CR LF, so the text has to be written in binary mode; text mode on
// Windows would turn each into CR CR LF.
std::string results_marker_text() {
  return "This folder holds the results of one run of VELMARO4B_EN on one table.\r\n"
         "The next run into it replaces the whole folder: keep nothing else in it.\r\n";
}

std::string out_of_memory_line(std::string_view table, bool bootstrap) {
  return std::string(table) + ": out of memory: the system gave the program no more memory; close other programs" +
         (bootstrap ? ", or ask for fewer resamplings with --bootstrap" : "");
}

std::string_view press_enter_line() { return "Press Enter to close this window"; }

std::string progress_line(std::string_view table, std::string_view variable, int done, int total) {
  // Multiplying first keeps the fraction: 250 of 1000 gives 25, where done / total alone would be
  // 0. The division cuts off, so 999 of 1000 still shows 99, and a total of zero counts as
  // finished.
  const long percent = total > 0 ? 100L * done / total : 100;
  return std::string(table) + ": " + std::string(variable) + ": bootstrap " + integer_text(percent) + " %";
}

}  // namespace velmaro
