// SPDX-License-Identifier: Apache-2.0
#include "primewright/miller_rabin.h"

#include <vector>

#include "common/openssl_error.h"

namespace primewright {
namespace {

// Given y = a^d mod n, finishes the round: n passes when y is 1 or n - 1,
// or when squaring turns y into n - 1 before the s-th power is reached.
kit::Result<bool> FinishRound(const MillerRabinModulus& m, BIGNUM* y, BN_CTX* ctx) {
  if (BN_is_one(y) || BN_cmp(y, m.n_minus_one()) == 0) return true;
  // y already holds a^d, so at most s - 1 squarings remain. For n = 13, n - 1 = 2^2 * 3; base 2
  // gives 2^3 = 8, and one squaring gives 64 mod 13 = 12 = n - 1, a pass.
  for (int i = 1; i < m.two_power(); ++i) {
    if (!BN_mod_sqr(y, y, m.n(), ctx)) return kit::Fail(kit::OpensslError("BN_mod_sqr"));
    if (BN_cmp(y, m.n_minus_one()) == 0) return true;
    // 1 here has a square root other than +-1: n is composite.
    if (BN_is_one(y)) return false;
  }
  // Also reached without any squaring when s = 1: for n = 15 and base 2, 2^7 mod 15 = 8, which is
  // neither 1 nor 14.
  return false;
}

}  // namespace

// Needs an odd n above 1: the search for the lowest set bit starts at bit 1, and for n = 1 it
// would find none in n - 1 = 0.
kit::Result<MillerRabinModulus> MillerRabinModulus::Create(kit::Bn n, BN_CTX* ctx) {
  kit::Bn n_minus_one(BN_dup(n.get()));
  kit::Bn odd_part(BN_new());
  if (!n_minus_one || !odd_part) return kit::Fail(kit::OpensslError("BN_new"));
  if (!BN_sub_word(n_minus_one.get(), 1)) return kit::Fail(kit::OpensslError("BN_sub_word"));
  // For n = 13, n - 1 is 1100 in binary: two_power stops at 2 and the shift leaves the odd part 3.
  int two_power = 1;
  while (!BN_is_bit_set(n_minus_one.get(), two_power)) ++two_power;
  if (!BN_rshift(odd_part.get(), n_minus_one.get(), two_power)) {
    return kit::Fail(kit::OpensslError("BN_rshift"));
  }
  kit::MontCtx mont(BN_MONT_CTX_new());
  if (!mont || !BN_MONT_CTX_set(mont.get(), n.get(), ctx)) {
    return kit::Fail(kit::OpensslError("BN_MONT_CTX_set"));
  }
  return MillerRabinModulus(std::move(n), std::move(n_minus_one), std::move(odd_part), two_power, std::move(mont));
}

// Element 0 of the result belongs to m1 and element 1 to m2. A composite verdict is a false
// element; an error means the arithmetic itself failed.
kit::Result<std::array<bool, 2>> StrongProbablePrimeRounds(const MillerRabinModulus& m1, const BIGNUM* a1,
                                                           const MillerRabinModulus& m2, const BIGNUM* a2,
                                                           BN_CTX* ctx) {
  kit::Bn y1(BN_new());
  kit::Bn y2(BN_new());
  if (!y1 || !y2) return kit::Fail(kit::OpensslError("BN_new"));
  // The exponents come from candidates that may become secret primes, hence the constant-time
  // exponentiation.
  if (!BN_mod_exp_mont_consttime_x2(y1.get(), a1, m1.odd_part(), m1.n(), m1.mont(), y2.get(), a2, m2.odd_part(), m2.n(),
                                    m2.mont(), ctx)) {
    return kit::Fail(kit::OpensslError("BN_mod_exp_mont_consttime_x2"));
  }
  auto first = FinishRound(m1, y1.get(), ctx);
  if (!first) return kit::Fail(first.error());
  auto second = FinishRound(m2, y2.get(), ctx);
  if (!second) return kit::Fail(second.error());
  return std::array<bool, 2>{*first, *second};
}

// Draws whole values until one lies in 2..n - 2, so n must be at least 5 or the loop never ends.
kit::Result<kit::Bn> DrawBase(const MillerRabinModulus& m, RandomBatch& random) {
  // Bases say nothing about n, so these bytes need no wiping.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(m.n())));
  kit::Bn base(BN_new());
  if (!base) return kit::Fail(kit::OpensslError("BN_new"));
  while (true) {
    if (auto taken = random.Take(bytes); !taken) return kit::Fail(taken.error());
    if (!BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), base.get())) {
      return kit::Fail(kit::OpensslError("BN_bin2bn"));
    }
    // 1 and n - 1 pass for every odd n and would prove nothing. Redrawing, unlike reducing modulo
    // n, favours no base.
    bool in_range = BN_cmp(base.get(), m.n_minus_one()) < 0 && !BN_is_zero(base.get()) && !BN_is_one(base.get());
    if (in_range) return base;
  }
}

}  // namespace primewright
