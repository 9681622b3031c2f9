// The options that say how the tables are read.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.h"

namespace velmaro {

// Applies the option `name` (its long name; `option` as written) with its
// value; returns the usage error, empty when none.
//   layout stacked|wide|long    site/sample/analysis/name TITLE
//   variables A,B,C             separator/summary-separator , ; tab
//   decimal . or ,              check (no value)
//   ("separator", "--separator", "|") -> "--separator: \"|\" is not , ; or tab"
std::string table_option(std::string_view name, std::string_view option, std::string_view value, Options& o);

}  // namespace velmaro
