// SPDX-License-Identifier: Apache-2.0
#include "sealwright/certificate_time.h"

#include <string>

#include "common/der.h"

namespace sealwright {
namespace {

// Appends `value` (non-negative) as exactly `width` decimal digits.
void AppendDigits(std::string& out, int value, int width) {
  out.resize(out.size() + static_cast<std::size_t>(width));
  for (auto it = out.rbegin(); width-- > 0; ++it, value /= 10) *it = static_cast<char>('0' + value % 10);
}

}  // namespace

kit::Result<std::string> EncodeCertificateTime(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  // Calendar arithmetic on UTC alone: no time zone database is read, so
  // the local zone cannot leak into the certificate.
  constexpr sys_days kFirst = year(0) / January / 1;
  constexpr sys_days kEnd = year(10000) / January / 1;
  if (time < kFirst || time >= kEnd) {
    constexpr sys_days kCalendarFirst = year::min() / January / 1;
    constexpr sys_days kCalendarLast = year::max() / December / 31;
    if (time < kCalendarFirst || time > kCalendarLast) {
      return kit::Fail("cannot represent time " + std::to_string(time.time_since_epoch().count()) +
                       " s from the epoch as a certificate time (years 0 to 9999 only)");
    }
    return kit::Fail("cannot represent time in the year " +
                     std::to_string(int(year_month_day(floor<days>(time)).year())) +
                     " as a certificate time (years 0 to 9999 only)");
  }
  sys_days day = floor<days>(time);
  year_month_day date(day);
  hh_mm_ss clock(time - day);
  int full_year = int(date.year());
  // Two-digit years stand for 1950 to 2049; every other year needs four.
  bool utc_time = full_year >= 1950 && full_year <= 2049;
  std::string text;
  text.reserve(15);
  AppendDigits(text, utc_time ? full_year % 100 : full_year, utc_time ? 2 : 4);
  AppendDigits(text, int(unsigned(date.month())), 2);
  AppendDigits(text, int(unsigned(date.day())), 2);
  AppendDigits(text, int(clock.hours().count()), 2);
  AppendDigits(text, int(clock.minutes().count()), 2);
  AppendDigits(text, int(clock.seconds().count()), 2);
  text.push_back('Z');
  return kit::der::Element(utc_time ? kit::der::kUtcTime : kit::der::kGeneralizedTime, text);
}

}  // namespace sealwright
