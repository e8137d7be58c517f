// SPDX-License-Identifier: Apache-2.0
// Miller-Rabin rounds on prime candidates, two modular exponentiations at a
// time.
#ifndef KIT_PRIMEWRIGHT_MILLER_RABIN_H_
#define KIT_PRIMEWRIGHT_MILLER_RABIN_H_

#include <array>

#include "common/bignum.h"
#include "common/status.h"
#include "primewright/random_batch.h"

namespace primewright {

// An odd candidate n > 3 with what every round on it needs:
// n - 1 = d * 2^s with d odd, and the Montgomery form of arithmetic mod n.
class MillerRabinModulus {
 public:
  static kit::Result<MillerRabinModulus> Create(kit::Bn n, BN_CTX* ctx);

  const BIGNUM* n() const { return n_.get(); }
  const BIGNUM* n_minus_one() const { return n_minus_one_.get(); }
  const BIGNUM* odd_part() const { return odd_part_.get(); }
  int two_power() const { return two_power_; }
  BN_MONT_CTX* mont() const { return mont_.get(); }

  // Hands over n; the modulus is unusable afterwards.
  kit::Bn TakeN() { return std::move(n_); }

 private:
  MillerRabinModulus(kit::Bn n, kit::Bn n_minus_one, kit::Bn odd_part, int two_power, kit::MontCtx mont)
      : n_(std::move(n)),
        n_minus_one_(std::move(n_minus_one)),
        odd_part_(std::move(odd_part)),
        two_power_(two_power),
        mont_(std::move(mont)) {}

  kit::Bn n_;
  kit::Bn n_minus_one_;
  kit::Bn odd_part_;
  int two_power_;
  kit::MontCtx mont_;
};

// Runs one round for each pair (m1, a1) and (m2, a2) and tells, for each,
// whether the number is a strong probable prime to that base. Both bases
// must lie in [2, n - 2]; m1 and m2 may be the same modulus. Both
// exponentiations go through one library call, which on processors with
// 52-bit vector multiply-add instructions runs two 1024-bit
// exponentiations side by side in the time of about one (constant-time,
// too), and elsewhere runs them one after the other.
kit::Result<std::array<bool, 2>> StrongProbablePrimeRounds(const MillerRabinModulus& m1, const BIGNUM* a1,
                                                           const MillerRabinModulus& m2, const BIGNUM* a2, BN_CTX* ctx);

// A base drawn uniformly from [2, n - 2]: fresh bytes from `random`, as many
// as n has, are taken as a number and drawn again while out of range.
kit::Result<kit::Bn> DrawBase(const MillerRabinModulus& m, RandomBatch& random);

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_MILLER_RABIN_H_
