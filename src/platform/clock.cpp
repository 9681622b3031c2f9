/*
 * Builds a UTC timestamp by hand, digit by digit, from the system clock's broken-down time, so no
 * locale or format string takes part.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace velmaro {

namespace {

void two_digits(std::string& out, int n) {
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

}  // namespace

std::string utc_timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm t{};
#ifdef _WIN32
  gmtime_s(&t, &now);
#else
  gmtime_r(&now, &t);
#endif
  std::string out;
  // tm_year counts from 1900, so 126 makes 2026, written as 20 and then 26; a four-digit year is
  // assumed.
  const int year = t.tm_year + 1900;
  two_digits(out, year / 100);
  two_digits(out, year % 100);
  out += '-';
  two_digits(out, t.tm_mon + 1);
  out += '-';
  two_digits(out, t.tm_mday);
  out += 'T';
  two_digits(out, t.tm_hour);
  out += ':';
  two_digits(out, t.tm_min);
  out += ':';
  two_digits(out, t.tm_sec);
  out += 'Z';
  return out;
}

}  // namespace velmaro
