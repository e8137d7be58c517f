// SPDX-License-Identifier: Apache-2.0
// The Baillie-PSW probable-prime test.
#ifndef KIT_PRIMEWRIGHT_BAILLIE_PSW_H_
#define KIT_PRIMEWRIGHT_BAILLIE_PSW_H_

#include <cstdint>
#include <span>

namespace primewright {

// True when the big-endian number `n` passes the Baillie-PSW test: a strong
// probable-prime test to base 2 and a strong Lucas probable-prime test.
//
// This is GMP 6.2's mpz_probab_prime_p(n, 24). Since 6.2 that function
// does some trial division (by the primes below n's bit length, which our
// sieve has covered already), then the Baillie-PSW test in place of its
// first 24 Miller-Rabin rounds, then reps - 24 rounds with its own
// pseudo-random bases: none at all for reps = 24. Our rounds with random
// bases run apart from it (PrimeDrawer).
bool PassesBailliePsw(std::span<const std::uint8_t> n);

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_BAILLIE_PSW_H_
