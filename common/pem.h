// SPDX-License-Identifier: Apache-2.0
// PEM blocks: DER bytes carried as text under a label (RFC 7468).
#ifndef KIT_COMMON_PEM_H_
#define KIT_COMMON_PEM_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/output.h"
#include "common/status.h"

namespace kit {

// The label of the RSA private key file's one block, whose bytes are a
// PKCS #1 RSAPrivateKey in DER: primewright writes it, sealwright reads it.
inline constexpr std::string_view kRsaPrivateKeyLabel = "RSA PRIVATE KEY";

// A block as the reader found it. Its header lines are not kept: nothing in
// the kit reads them. The bytes may be a private key, so they are wiped
// when the block goes away; a block can be moved but not copied.
struct PemBlock {
  PemBlock() = default;
  PemBlock(PemBlock&&) = default;
  PemBlock& operator=(PemBlock&&) = delete;
  ~PemBlock();

  std::string label;
  std::string bytes;
};

// Writes one block in the strict form: begin line, base64 body in lines of
// 64 characters, end line, each ending in a line feed, no headers. The text
// goes out through `out` as it is produced; returns the first write failure.
Status WritePem(Writer& out, std::string_view label, std::string_view bytes);

// Finds the first acceptable block in `data`. A begin line counts only at the
// start of `data` or right after a line feed; header lines (those holding a
// colon) follow it and are passed over; the end line must repeat the label;
// the body must be valid base64 once blanks, tabs and line breaks are
// removed. A candidate that breaks a rule is passed over and the search goes
// on. Returns nullopt when no block is acceptable. Time is linear in the
// size of `data`, and memory at most about twice that size; the body text
// gathered for decoding, and the bytes of any candidate given up, are
// wiped.
std::optional<PemBlock> FindPemBlock(std::string_view data);

}  // namespace kit

#endif  // KIT_COMMON_PEM_H_
