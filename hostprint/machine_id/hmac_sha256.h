// SPDX-License-Identifier: Apache-2.0
// HMAC-SHA-256 (RFC 2104) over OpenSSL's SHA-256 block function.
#ifndef KIT_HOSTPRINT_MACHINE_ID_HMAC_SHA256_H_
#define KIT_HOSTPRINT_MACHINE_ID_HMAC_SHA256_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine_id {

using Digest = std::array<std::uint8_t, 32>;

// The HMAC-SHA-256 of `message` under `key`; a key longer than the 64-byte
// block is hashed first.
Digest HmacSha256(std::string_view key, std::string_view message);

// `digest` as lower-case hexadecimal digits, high half of each byte first.
std::string ToLowerHex(const Digest& digest);

}  // namespace machine_id

#endif  // KIT_HOSTPRINT_MACHINE_ID_HMAC_SHA256_H_
