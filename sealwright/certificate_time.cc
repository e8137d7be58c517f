#include "sealwright/certificate_time.h"

#include <time.h>

#include <cstdio>

#include "common/der.h"

namespace sealwright {

kit::Result<std::string> EncodeCertificateTime(std::chrono::sys_seconds time) {
  time_t seconds = time.time_since_epoch().count();
  struct tm utc;
  if (gmtime_r(&seconds, &utc) == nullptr) {
    return kit::Fail("cannot represent time " + std::to_string(seconds) +
                     " s from the epoch as a calendar date");
  }
  long year = 1900L + utc.tm_year;
  if (year < 0 || year > 9999) {
    return kit::Fail("cannot represent time in the year " + std::to_string(year) +
                     " as a certificate time (years 0 to 9999 only)");
  }
  // Two-digit years stand for 1950 to 2049; every other year needs four.
  bool utc_time = year >= 1950 && year <= 2049;
  char text[16];
  int length = utc_time
                   ? std::snprintf(text, sizeof text, "%02ld%02d%02d%02d%02d%02dZ", year % 100,
                                   utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec)
                   : std::snprintf(text, sizeof text, "%04ld%02d%02d%02d%02d%02dZ", year,
                                   utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return kit::der::Element(utc_time ? kit::der::kUtcTime : kit::der::kGeneralizedTime,
                           std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace sealwright
