// SPDX-License-Identifier: Apache-2.0
#include "primewright/key_generator.h"

#include <optional>

#include "common/openssl_error.h"
#include "primewright/prime_drawer.h"

namespace primewright {
namespace {

// The key made of p and q, or nothing when the pair must be drawn again.
kit::Result<std::optional<RsaKey>> AssembleKey(kit::Bn p, kit::Bn q, BN_CTX* ctx) {
  // With p = q, (p - 1)(q - 1) is not the totient of n and q has no inverse modulo p. The empty
  // result makes Generate draw a new pair.
  if (BN_cmp(p.get(), q.get()) == 0) return std::nullopt;
  RsaKey key;
  for (kit::Bn* part : {&key.n, &key.e, &key.d, &key.dp, &key.dq, &key.qinv}) {
    part->reset(BN_new());
    if (!*part) return kit::Fail(kit::OpensslError("BN_new"));
  }
  // Copies, because p and q themselves are still needed whole for n, qinv and the finished key.
  kit::Bn p_minus_one(BN_dup(p.get()));
  kit::Bn q_minus_one(BN_dup(q.get()));
  kit::Bn phi(BN_new());
  if (!p_minus_one || !q_minus_one || !phi) return kit::Fail(kit::OpensslError("BN_new"));
  // Secret operands take the library's constant-time paths.
  for (BIGNUM* secret : {p.get(), q.get(), p_minus_one.get(), q_minus_one.get(), phi.get(), key.d.get()}) {
    // The flag belongs to each number and is read by the operations that use it, so it is set
    // before any arithmetic; d gets it while still empty.
    BN_set_flags(secret, BN_FLG_CONSTTIME);
  }

  if (!BN_mul(key.n.get(), p.get(), q.get(), ctx)) return kit::Fail(kit::OpensslError("BN_mul"));
  // Two 1024-bit factors can give 2047 bits. When both have their two top bits set, each is at
  // least 1.5 * 2^1023, so n is at least 2.25 * 2^2046 and has 2048.
  if (BN_num_bits(key.n.get()) != kModulusBits) return std::nullopt;
  if (!BN_sub_word(p_minus_one.get(), 1) || !BN_sub_word(q_minus_one.get(), 1)) {
    return kit::Fail(kit::OpensslError("BN_sub_word"));
  }
  if (!BN_mul(phi.get(), p_minus_one.get(), q_minus_one.get(), ctx)) {
    return kit::Fail(kit::OpensslError("BN_mul"));
  }
  // e is prime, so it has an inverse modulo phi exactly when it does not
  // divide phi.
  BN_ULONG e_remainder = BN_mod_word(phi.get(), kPublicExponent);
  // The error value cannot be mistaken for a remainder, which is at most 65536.
  if (e_remainder == static_cast<BN_ULONG>(-1)) return kit::Fail(kit::OpensslError("BN_mod_word"));
  if (e_remainder == 0) return std::nullopt;

  if (!BN_set_word(key.e.get(), kPublicExponent)) return kit::Fail(kit::OpensslError("BN_set_word"));
  if (!BN_mod_inverse(key.d.get(), key.e.get(), phi.get(), ctx)) {
    return kit::Fail(kit::OpensslError("BN_mod_inverse"));
  }
  if (!BN_mod(key.dp.get(), key.d.get(), p_minus_one.get(), ctx) ||
      !BN_mod(key.dq.get(), key.d.get(), q_minus_one.get(), ctx)) {
    return kit::Fail(kit::OpensslError("BN_mod"));
  }
  // Distinct primes share no factor, so the inverse exists and a failure here is the library's,
  // not a reason to redraw.
  if (!BN_mod_inverse(key.qinv.get(), q.get(), p.get(), ctx)) {
    return kit::Fail(kit::OpensslError("BN_mod_inverse"));
  }
  key.p = std::move(p);
  key.q = std::move(q);
  return key;
}

}  // namespace

kit::Result<RsaKey> KeyGenerator::Generate() {
  kit::BnCtx ctx(BN_CTX_new());
  if (!ctx) return kit::Fail(kit::OpensslError("BN_CTX_new"));
  PrimeDrawer drawer(candidates_, bases_, ctx.get(), stats_);
  while (true) {
    // Counted before the draws, so a pair cut short by a failing source is included.
    ++stats_.prime_pairs;
    auto p = drawer.Next();
    if (!p) return kit::Fail(p.error());
    auto q = drawer.Next();
    if (!q) return kit::Fail(q.error());
    auto key = AssembleKey(std::move(*p), std::move(*q), ctx.get());
    if (!key) return kit::Fail(key.error());
    // An error has already returned above; an empty optional falls through to another round, with
    // no limit on the number of rounds.
    if (*key) return std::move(**key);
  }
}

}  // namespace primewright
