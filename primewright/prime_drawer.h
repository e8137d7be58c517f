// SPDX-License-Identifier: Apache-2.0
// Probable primes of 1024 bits drawn from fresh random candidates.
#ifndef KIT_PRIMEWRIGHT_PRIME_DRAWER_H_
#define KIT_PRIMEWRIGHT_PRIME_DRAWER_H_

#include <optional>

#include "common/bignum.h"
#include "common/status.h"
#include "primewright/keygen_stats.h"
#include "primewright/miller_rabin.h"
#include "primewright/random_batch.h"

namespace primewright {

// Miller-Rabin rounds with random bases that follow the Baillie-PSW test.
inline constexpr int kConfirmingRounds = 20;

// Draws probable primes one after another. Each candidate is 128 fresh
// random bytes, read as a big-endian number, with the two top bits set (so
// it has exactly 1024 bits, and a product of two has exactly 2048) and the
// low bit set. A candidate that fails any test is dropped; it is never
// stepped to a neighbouring number.
//
// The test, cheapest first, each step seeing only the survivors of the last:
//  1. trial division by every odd prime below kSieveLimit;
//  2. one Miller-Rabin round with a random base, so that a composite costs
//     one modular exponentiation. The base is random rather than 2 because
//     the paired exponentiation is fast only for bases as wide as n; either
//     turns away a random composite just as surely;
//  3. the Baillie-PSW test: a strong test to base 2 and a strong Lucas test
//     (GMP's, see PassesBailliePsw);
//  4. kConfirmingRounds more Miller-Rabin rounds with random bases.
// A prime so has passed trial division, 21 rounds with random bases, the
// round with base 2 and a strong Lucas test.
//
// Step 2 runs on two candidates at once, so the drawer may draw a candidate
// beyond the prime it returns. It keeps that candidate for the next call:
// primes come out in draw order, exactly as if drawn one at a time.
class PrimeDrawer {
 public:
  // Candidates come from `candidates`, Miller-Rabin bases from `bases`.
  PrimeDrawer(RandomBatch& candidates, RandomBatch& bases, BN_CTX* ctx, KeygenStats& stats)
      : candidates_(candidates), bases_(bases), ctx_(ctx), stats_(stats) {}

  // The next candidate, in draw order, that passes the whole test, or the
  // random source's error unchanged.
  kit::Result<kit::Bn> Next();

 private:
  struct Screened {
    MillerRabinModulus modulus;
    bool passed;
  };

  kit::Result<MillerRabinModulus> DrawSurvivor();
  kit::Result<Screened> NextScreened();
  kit::Result<bool> Confirm(const MillerRabinModulus& m);

  RandomBatch& candidates_;
  RandomBatch& bases_;
  BN_CTX* ctx_;
  KeygenStats& stats_;
  // The second of the last two candidates screened together, not yet used.
  std::optional<Screened> ahead_;
};

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_PRIME_DRAWER_H_
