// SPDX-License-Identifier: Apache-2.0
#include "sealwright/certificate_time.h"

#include <gtest/gtest.h>

#include "common/der.h"

namespace sealwright {
namespace {

using namespace std::chrono;

// Builds a UTC second from calendar parts. The parts are not checked, so callers pass real dates.
// Years -1 and 10000 work too, because std::chrono::year reaches from -32767 to 32767.
sys_seconds At(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

// `text` is the content alone; the test wraps it with `tag` into a full DER element before
// comparing.
struct TimeCase {
  sys_seconds time;
  std::uint8_t tag;
  const char* text;
};

TEST(EncodeCertificateTimeTest, UsesUtcTimeFor1950To2049AndGeneralizedTimeOtherwise) {
  // Both sides of each switch between the two forms are here to the second, as are the first and
  // last representable seconds. 1969-12-31 23:59:59 is -1 s from the epoch: the day must be
  // rounded down, since rounding toward zero would give 1970-01-01 and a negative time of day.
  const TimeCase cases[] = {
      {At(2024, 5, 6, 7, 3, 9), kit::der::kUtcTime, "240506070309Z"},
      {At(2029, 5, 5, 7, 8, 9), kit::der::kUtcTime, "290505070809Z"},
      {At(1950, 1, 1, 0, 0, 0), kit::der::kUtcTime, "500101000000Z"},
      {At(1949, 12, 31, 23, 59, 59), kit::der::kGeneralizedTime, "19491231235959Z"},
      {At(2049, 12, 31, 23, 59, 59), kit::der::kUtcTime, "491231235959Z"},
      {At(2050, 1, 1, 0, 0, 0), kit::der::kGeneralizedTime, "20500101000000Z"},
      {At(2051, 2, 28, 12, 0, 0), kit::der::kGeneralizedTime, "20510228120000Z"},
      {At(1970, 1, 1, 0, 0, 0), kit::der::kUtcTime, "700101000000Z"},
      {At(1969, 12, 31, 23, 59, 59), kit::der::kUtcTime, "691231235959Z"},
      {At(0, 1, 1, 0, 0, 0), kit::der::kGeneralizedTime, "00000101000000Z"},
      {At(9999, 12, 31, 23, 59, 59), kit::der::kGeneralizedTime, "99991231235959Z"},
  };
  for (const TimeCase& c : cases) {
    auto encoded = EncodeCertificateTime(c.time);
    ASSERT_TRUE(encoded) << c.text;
    EXPECT_EQ(*encoded, kit::der::Element(c.tag, c.text));
  }
}

TEST(EncodeCertificateTimeTest, RefusesYearsWithoutFourDigits) {
  // The first two times lie one second outside the range on either side and are reported by year.
  // The third is far past year 32767, which std::chrono::year cannot hold, so its message gives
  // the raw count of seconds.
  const std::pair<sys_seconds, const char*> cases[] = {
      {At(10000, 1, 1, 0, 0, 0),
       "cannot represent time in the year 10000 as a certificate time (years 0 to 9999 only)"},
      {At(-1, 12, 31, 23, 59, 59), "cannot represent time in the year -1 as a certificate time (years 0 to 9999 only)"},
      {sys_seconds(seconds(4'000'000'000'000)),
       "cannot represent time 4000000000000 s from the epoch as a certificate time (years 0 to 9999 only)"},
  };
  for (const auto& [time, message] : cases) {
    auto encoded = EncodeCertificateTime(time);
    ASSERT_FALSE(encoded) << message;
    EXPECT_EQ(encoded.error().message, message);
  }
}

TEST(EncodeCertificateTimeTest, IgnoresTheLocalTimeZone) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the string that getenv returned.
  std::string saved_value = saved ? saved : "";
  auto utc = EncodeCertificateTime(At(2024, 5, 6, 23, 30, 0));
  ASSERT_TRUE(utc);
  // POSIX reverses the sign, so "UTC-14" is 14 hours ahead of UTC, and it needs no zone files.
  // From 23:30, zones ahead of UTC would change the date, and Kathmandu's offset of 5:45 the
  // minutes as well.
  for (const char* zone : {"Pacific/Kiritimati", "America/Adak", "UTC-14", "Asia/Kathmandu"}) {
    setenv("TZ", zone, 1);
    tzset();
    auto encoded = EncodeCertificateTime(At(2024, 5, 6, 23, 30, 0));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, *utc) << zone;
  }
  // An unset TZ differs from an empty one, so it is removed again, not set to "".
  if (saved) {
    setenv("TZ", saved_value.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(*utc, kit::der::Element(kit::der::kUtcTime, "240506233000Z"));
}

}  // namespace
}  // namespace sealwright
