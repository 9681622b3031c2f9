// The dialogue's console texts, all in one table: its questions, its wait
// lines and what the checks of the input table say (the command line's own
// texts are in cli/).
#pragma once

#include <string_view>

namespace velmaro {

enum class Say {
  ask_file,
  ask_cf,
  ask_cl,
  wait_blank,           // a text of 11 blanks, written as a free-format line
  wait_please,          // 22 blanks and PLEASE WAIT, written as a free-format line
  table_incorrect,      // FORMAT OF INPUT FILE INCORRECT after 13 blanks: the line
                        // count or the header failed its check
  sample_incorrect,     // the same after 12 blanks: a site's samples failed theirs
  not_multiple,
  check_samples,
  header_too_long,
  no_comma,
  too_many_vars,
  too_many_sites,
  no_data_lines,
  check_header,
  will_stop,
  press_enter_refused,  // the wait after a failed check of the line count or the
                        // header (14 blanks)
  press_enter_checked,  // the wait after the check of the sites, failed or passed
                        // (13 blanks)
  sites_found,          // followed by the count as I4
  vars_found,           // followed by the count as I4
  correct,
  check_sample,         // followed by the site as I4
  of_input_file,
  try_again,
};

std::string_view text(Say what);

}  // namespace velmaro
