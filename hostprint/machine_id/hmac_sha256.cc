// SPDX-License-Identifier: Apache-2.0
// OpenSSL's HMAC goes through its provider layer, whose start-up costs
// several milliseconds per process: more than hostprint's whole run. The
// plain SHA-256 functions need no start-up, so the two HMAC passes are made
// here on top of them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "hostprint/machine_id/hmac_sha256.h"

#include <openssl/sha.h>

#include "common/wipe.h"

namespace machine_id {
namespace {

constexpr std::size_t kBlockSize = 64;

Digest Sha256Of(std::string_view first, std::string_view second) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, first.data(), first.size());
  SHA256_Update(&ctx, second.data(), second.size());
  Digest out;
  SHA256_Final(out.data(), &ctx);
  kit::WipeMemory(&ctx, sizeof ctx);
  return out;
}

}  // namespace

Digest HmacSha256(std::string_view key, std::string_view message) {
  std::array<std::uint8_t, kBlockSize> block{};
  if (key.size() > kBlockSize) {
    Digest hashed = Sha256Of(key, {});
    std::copy(hashed.begin(), hashed.end(), block.begin());
    kit::WipeMemory(hashed.data(), hashed.size());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  std::array<char, kBlockSize> inner_pad;
  std::array<char, kBlockSize> outer_pad;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    inner_pad[i] = static_cast<char>(block[i] ^ 0x36);
    outer_pad[i] = static_cast<char>(block[i] ^ 0x5c);
  }
  Digest inner = Sha256Of({inner_pad.data(), kBlockSize}, message);
  Digest outer = Sha256Of({outer_pad.data(), kBlockSize}, {reinterpret_cast<const char*>(inner.data()), inner.size()});
  kit::WipeMemory(block.data(), block.size());
  kit::WipeMemory(inner_pad.data(), kBlockSize);
  kit::WipeMemory(outer_pad.data(), kBlockSize);
  return outer;
}

std::string ToLowerHex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace machine_id
