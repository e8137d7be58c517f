// SPDX-License-Identifier: Apache-2.0
// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
#ifndef KIT_COMMON_BASE64_H_
#define KIT_COMMON_BASE64_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Number of characters that EncodeBase64 writes for `n` input bytes.
constexpr std::size_t Base64EncodedSize(std::size_t n) { return (n + 2) / 3 * 4; }

// Writes the encoding of `in` to `out`, which must have room for
// Base64EncodedSize(in.size()) characters. No line breaks.
void EncodeBase64(std::string_view in, char* out);

// Appends the encoding of `in` to `out`.
void AppendBase64(std::string_view in, std::string& out);

// Decodes `in`, skipping carriage returns and line feeds anywhere in it.
// The length without them must be a multiple of four, padding must be
// complete and nothing but padding may follow it; bits below the last
// character that carry no data are not checked. Returns nullopt when `in`
// is not such text. The result is allocated once, at a bound of its size,
// and what a failed decoding produced is wiped: the text may be a key's.
std::optional<std::string> DecodeBase64(std::string_view in);

}  // namespace kit

#endif  // KIT_COMMON_BASE64_H_
