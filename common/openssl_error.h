// SPDX-License-Identifier: Apache-2.0
// Turning OpenSSL's error queue into the kit's error values.
#ifndef KIT_COMMON_OPENSSL_ERROR_H_
#define KIT_COMMON_OPENSSL_ERROR_H_

#include <string_view>

#include "common/status.h"

namespace kit {

// "<context>: <reason>" with the reason of the oldest error on this
// thread's OpenSSL queue ("unknown error" when the queue is empty).
// Empties the queue, so that a later failure is not reported with this
// one's reason.
Error OpensslError(std::string_view context);

}  // namespace kit

#endif  // KIT_COMMON_OPENSSL_ERROR_H_
