// SPDX-License-Identifier: Apache-2.0
// What one key generator has done, for measuring where the time goes.
#ifndef KIT_PRIMEWRIGHT_KEYGEN_STATS_H_
#define KIT_PRIMEWRIGHT_KEYGEN_STATS_H_

#include <cstdint>

namespace primewright {

struct KeygenStats {
  // Pairs of primes drawn (more than one per key only after a retry).
  std::uint64_t prime_pairs = 0;
  // Candidates made from 128 fresh random bytes.
  std::uint64_t candidates = 0;
  // Candidates with no odd prime factor below the sieve limit.
  std::uint64_t sieve_survivors = 0;
  // Miller-Rabin rounds with random bases: one modular exponentiation each.
  std::uint64_t random_base_rounds = 0;
  // Baillie-PSW tests: one base-2 exponentiation and one Lucas sequence each.
  std::uint64_t baillie_psw_tests = 0;
  // Candidates accepted as primes.
  std::uint64_t primes = 0;

  // Full modular exponentiations (exponents of about 1024 bits).
  std::uint64_t Exponentiations() const { return random_base_rounds + baillie_psw_tests; }
};

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_KEYGEN_STATS_H_
