// The time of day, for the record of when a table was analysed.
#pragma once

#include <string>

namespace velmaro {

// The date and time now in UTC, ISO 8601 to the second: "2026-12-16T04:58:03Z".
std::string utc_timestamp();

}  // namespace velmaro
