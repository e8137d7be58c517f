// SPDX-License-Identifier: Apache-2.0
// Owning handles for OpenSSL's big numbers, most of which hold secrets here.
#ifndef KIT_COMMON_BIGNUM_H_
#define KIT_COMMON_BIGNUM_H_

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace kit {

struct BnDeleter {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct BnCtxDeleter {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct MontCtxDeleter {
  void operator()(BN_MONT_CTX* mont) const { BN_MONT_CTX_free(mont); }
};

// A number that is cleared when it is released.
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
// Scratch space for big-number operations.
using BnCtx = std::unique_ptr<BN_CTX, BnCtxDeleter>;
// Montgomery arithmetic modulo one number.
using MontCtx = std::unique_ptr<BN_MONT_CTX, MontCtxDeleter>;

// Where a new number keeps its digits. kSecure asks for OpenSSL's secure
// heap, which a program may set up to keep secrets out of swap; without
// one it behaves as kOrdinary. Either way a Bn is cleared when released.
enum class BnHeap { kOrdinary, kSecure };

// The non-negative number whose big-endian bytes are `bytes`, or an empty
// handle when OpenSSL cannot make it; the reason is then left on OpenSSL's
// error queue, for OpensslError.
Bn BnFromBytes(std::span<const std::uint8_t> bytes, BnHeap heap = BnHeap::kOrdinary);
Bn BnFromBytes(std::string_view bytes, BnHeap heap = BnHeap::kOrdinary);

}  // namespace kit

#endif  // KIT_COMMON_BIGNUM_H_
