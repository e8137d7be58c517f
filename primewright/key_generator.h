// SPDX-License-Identifier: Apache-2.0
// New two-prime RSA keys of 2048 bits with the public exponent 65537.
#ifndef KIT_PRIMEWRIGHT_KEY_GENERATOR_H_
#define KIT_PRIMEWRIGHT_KEY_GENERATOR_H_

#include "common/bignum.h"
#include "common/secure_random.h"
#include "common/status.h"
#include "primewright/keygen_stats.h"
#include "primewright/random_batch.h"

namespace primewright {

inline constexpr int kModulusBits = 2048;
inline constexpr BN_ULONG kPublicExponent = 65537;

// A two-prime RSA private key; every part is wiped when released.
struct RsaKey {
  kit::Bn n;     // p * q
  kit::Bn e;     // kPublicExponent
  kit::Bn d;     // e^-1 mod (p - 1)(q - 1)
  kit::Bn p;     // the prime drawn first
  kit::Bn q;     // the prime drawn second
  kit::Bn dp;    // d mod (p - 1)
  kit::Bn dq;    // d mod (q - 1)
  kit::Bn qinv;  // q^-1 mod p
};

// Makes keys from two probable primes of 1024 bits (PrimeDrawer): p is the
// first drawn and q the next. Both are drawn again, however often it takes,
// when p = q, when n has not exactly 2048 bits, or when e has no inverse
// modulo (p - 1)(q - 1). d is that inverse: taken modulo (p - 1)(q - 1),
// not modulo their least common multiple, which also signs but is a
// different number.
class KeyGenerator {
 public:
  // Candidates are drawn from `candidate_random` and Miller-Rabin bases
  // from `base_random`; the two may be the same, and primewright passes one
  // source for both. They are kept apart so that a test can script the
  // candidates, and so choose the primes, while the bases stay random and
  // the primality test keeps its full strength.
  KeyGenerator(kit::SecureRandom& candidate_random, kit::SecureRandom& base_random)
      : candidates_(candidate_random), bases_(base_random) {}

  // A new key, or the random source's error unchanged.
  kit::Result<RsaKey> Generate();

  // Totals over every Generate call so far.
  const KeygenStats& stats() const { return stats_; }

 private:
  RandomBatch candidates_;
  RandomBatch bases_;
  KeygenStats stats_;
};

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_KEY_GENERATOR_H_
