// SPDX-License-Identifier: Apache-2.0
// The certificate's validity times.
#ifndef KIT_SEALWRIGHT_CERTIFICATE_TIME_H_
#define KIT_SEALWRIGHT_CERTIFICATE_TIME_H_

#include <chrono>
#include <string>

#include "common/status.h"

namespace sealwright {

// The DER time for `time` in UTC, whatever the local time zone: a UTCTime
// YYMMDDHHMMSSZ for the years 1950 to 2049, a GeneralizedTime
// YYYYMMDDHHMMSSZ for the other years from 0 to 9999. Other years fail with
// "cannot represent time ...".
kit::Result<std::string> EncodeCertificateTime(std::chrono::sys_seconds time);

}  // namespace sealwright

#endif  // KIT_SEALWRIGHT_CERTIFICATE_TIME_H_
