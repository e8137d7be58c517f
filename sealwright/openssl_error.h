// Turning OpenSSL's error queue into the kit's error values.
#ifndef SEALWRIGHT_OPENSSL_ERROR_H_
#define SEALWRIGHT_OPENSSL_ERROR_H_

#include <string_view>

#include "common/status.h"

namespace sealwright {

// "<context>: <reason>" with the reason of the oldest queued OpenSSL error
// (or "unknown error" when the queue is empty). Empties the queue, so that a
// later failure is not reported with this one's reason.
kit::Error OpensslError(std::string_view context);

}  // namespace sealwright

#endif  // SEALWRIGHT_OPENSSL_ERROR_H_
