// SPDX-License-Identifier: Apache-2.0
#include "primewright/baillie_psw.h"

#include <gtest/gtest.h>

#include "primewright/miller_rabin.h"
#include "primewright/testing/gmp_numbers.h"

namespace primewright {
namespace {

using kit::testing::BigEndian;
using kit::testing::Mpz;
using kit::testing::TestRandom;
using kit::testing::ToBn;

// Feeds a GMP number to the tested function as big-endian bytes. One test uses it on composites
// that a base-2 round accepts, the other on known primes and a product of two large ones.
bool Passes(const Mpz& n) { return PassesBailliePsw(BigEndian(n)); }

// Strong pseudoprimes to base 2 (Jaeschke): the base-2 round lets them
// through, so only the Lucas half of the test can turn them away.
TEST(BailliePswTest, TurnsAwayStrongPseudoprimesToBaseTwo) {
  kit::BnCtx ctx(BN_CTX_new());
  kit::Bn two = ToBn(Mpz(2));
  struct Pseudoprime {
    const char* n;
    const char* factor;
  };
  for (const Pseudoprime& c : {Pseudoprime{"3215031751", "151"},
                               {"2152302898747", "6763"},
                               {"3474749660383", "1303"},
                               {"341550071728321", "10670053"},
                               {"3825123056546413051", "149491"},
                               {"318665857834031151167461", "399165290221"}}) {
    const char* decimal = c.n;
    Mpz n(decimal);
    // Proves by division that n is composite, without relying on either primality test: 3215031751
    // = 151 * 751 * 28351.
    ASSERT_TRUE(mpz_divisible_p(n.v, Mpz(c.factor).v)) << decimal;
    auto m = MillerRabinModulus::Create(ToBn(n), ctx.get());
    ASSERT_TRUE(m);
    // The call always takes two moduli, so the same one goes in twice and only element 0 is read.
    auto base_two = StrongProbablePrimeRounds(*m, two.get(), *m, two.get(), ctx.get());
    ASSERT_TRUE(base_two);
    // Unless the base-2 round accepts n, the rejection below would say nothing about the Lucas
    // half.
    ASSERT_TRUE((*base_two)[0]) << decimal << " is not a strong pseudoprime to base 2";
    EXPECT_FALSE(Passes(n)) << decimal;
  }
}

TEST(BailliePswTest, PassesPrimesAndTurnsAwayFullSizeComposites) {
  TestRandom random(4);
  Mpz mersenne_127;
  mpz_ui_pow_ui(mersenne_127.v, 2, 127);
  mpz_sub_ui(mersenne_127.v, mersenne_127.v, 1);
  EXPECT_TRUE(Passes(mersenne_127));
  Mpz prime = random.Prime(1024);
  EXPECT_TRUE(Passes(prime));
  Mpz semiprime;
  // Both factors have 512 bits, so trial division by small primes cannot be what rejects the
  // product.
  mpz_mul(semiprime.v, random.Prime(512).v, random.Prime(512).v);
  EXPECT_FALSE(Passes(semiprime));
}

}  // namespace
}  // namespace primewright
