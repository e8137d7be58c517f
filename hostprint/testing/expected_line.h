// SPDX-License-Identifier: Apache-2.0
// What hostprint must print for a machine identifier, worked out from the
// identifier itself, for the tests that lay an identifier down and run the
// program on it.
#ifndef KIT_HOSTPRINT_TESTING_EXPECTED_LINE_H_
#define KIT_HOSTPRINT_TESTING_EXPECTED_LINE_H_

#include <string>
#include <string_view>

#include "hostprint/machine_id/hmac_sha256.h"
#include "hostprint/machine_id/machine_id.h"

namespace machine_id::testing {

// The keyed hash of `id` in lower-case hex digits, and the line feed.
inline std::string ExpectedLine(std::string_view id) { return ToLowerHex(HmacSha256(id, kTessaryAppId)) + "\n"; }

}  // namespace machine_id::testing

#endif  // KIT_HOSTPRINT_TESTING_EXPECTED_LINE_H_
