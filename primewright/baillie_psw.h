// The Baillie-PSW probable-prime test.
#ifndef PRIMEWRIGHT_BAILLIE_PSW_H_
#define PRIMEWRIGHT_BAILLIE_PSW_H_

#include <cstdint>
#include <span>

namespace primewright {

// True when the big-endian number `n` passes the Baillie-PSW test: a strong
// probable-prime test to base 2 and a strong Lucas probable-prime test.
//
// This is GMP 6.2's mpz_probab_prime_p(n, 24). Its manual: "This function
// performs some trial divisions, a Baillie-PSW probable prime test, then
// reps-24 Miller-Rabin probabilistic primality tests." With reps = 24 it
// runs trial division by the primes below n's bit length (which the sieve
// has done already), the base-2 strong test, then the strong Lucas test,
// and no further Miller-Rabin round: those run on our own random bases.
bool PassesBailliePsw(std::span<const std::uint8_t> n);

}  // namespace primewright

#endif  // PRIMEWRIGHT_BAILLIE_PSW_H_
