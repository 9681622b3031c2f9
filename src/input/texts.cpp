/*
 * Turns a Say value into its fixed console text by searching one constant table, so wording and
 * blanks can change here without touching the callers.
 */
#include "input/texts.h"

namespace velmaro {

namespace {

struct Entry {
  Say what;
  // Views a string literal, which lives as long as the program, so a caller may keep the view that
  // text() returns.
  std::string_view text;
};

// Leading and trailing blanks are part of every text.
constexpr Entry table[] = {
    {Say::ask_file,            "      ENTER NAME OF INPUT FILE .....? & PRESS ENTER"},
    {Say::ask_cf,              "      ENTER COVERAGE FACTOR .....? & PRESS ENTER"},
    {Say::ask_cl,              "      ENTER CONFIDENCE LEVEL .....? & PRESS ENTER"},
    {Say::wait_blank,          "           "},
    {Say::wait_please,         "                      PLEASE WAIT"},
    {Say::table_incorrect,     "             FORMAT OF INPUT FILE INCORRECT"},
    {Say::sample_incorrect,    "            FORMAT OF INPUT FILE INCORRECT"},
    {Say::not_multiple,        "THE NUMBER OF LINES IN THE INPUT FILE IS NOT A MULTIPLE OF 4"},
    {Say::check_samples,       "   PLEASE CHECK THE SAMPLES OF INPUT FILE AND TRY AGAIN"},
    {Say::header_too_long,     "THE HEADER LINE OF THE INPUT FILE IS LONGER THAN 10501 CHARACTERS"},
    {Say::no_comma,            "THE HEADER LINE OF THE INPUT FILE HOLDS NO COMMA"},
    {Say::too_many_vars,       "THE INPUT FILE HOLDS MORE THAN 499 VARIABLES"},
    {Say::too_many_sites,      "THE INPUT FILE HOLDS MORE THAN 2000 SITES"},
    {Say::no_data_lines,       "THE INPUT FILE HOLDS NO DATA LINES"},
    {Say::check_header,        "   PLEASE CHECK THE HEADER OF INPUT FILE AND TRY AGAIN"},
    {Say::will_stop,           "                 THE PROCESS WILL STOP"},
    {Say::press_enter_refused, "              .....PLEASE PRESS ENTER....."},
    {Say::press_enter_checked, "             .....PLEASE PRESS ENTER....."},
    {Say::sites_found,         "        NUMBER OF DUPLICATED SITES:  "},
    {Say::vars_found,          "        NUMBER OF VARIABLES:  "},
    {Say::correct,             "             FORMAT OF INPUT FILE CORRECT"},
    {Say::check_sample,        "   PLEASE CHECK THE SAMPLE:  "},
    {Say::of_input_file,       "  OF INPUT FILE"},
    {Say::try_again,           "                     AND TRY AGAIN"},
};

}  // namespace

std::string_view text(Say what) {
  // Rows are matched by their key and not by position, so the table need not follow the order of
  // the enum; with a duplicate key the first row would win. Say::wait_blank, for example, is found
  // at the fourth row.
  for (const Entry& e : table)
    if (e.what == what) return e.text;
  // Reached only for a value with no row: a new enumerator compiles without one and would give an
  // empty view here, with no error.
  return {};
}

}  // namespace velmaro
