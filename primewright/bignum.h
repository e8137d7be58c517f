// Owning handles for OpenSSL big numbers, most of which hold secrets here.
#ifndef PRIMEWRIGHT_BIGNUM_H_
#define PRIMEWRIGHT_BIGNUM_H_

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/status.h"

namespace primewright {

struct BnDeleter {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct MontCtxDeleter {
  void operator()(BN_MONT_CTX* mont) const { BN_MONT_CTX_free(mont); }
};
struct BnCtxDeleter {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};

// A number that is wiped when it is released.
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using MontCtx = std::unique_ptr<BN_MONT_CTX, MontCtxDeleter>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxDeleter>;

// The error for the failed big-number operation `op`, with the library's
// reason when it gave one. Such operations fail only when memory runs out.
kit::Error BnError(std::string_view op);

// A new zero.
kit::Result<Bn> NewBn();

// The non-negative number whose big-endian bytes are `bytes`.
kit::Result<Bn> BnFromBytes(std::span<const std::uint8_t> bytes);

// A copy of `a`.
kit::Result<Bn> CopyBn(const BIGNUM* a);

// Scratch space for big-number operations.
kit::Result<BnCtx> NewBnCtx();

}  // namespace primewright

#endif  // PRIMEWRIGHT_BIGNUM_H_
