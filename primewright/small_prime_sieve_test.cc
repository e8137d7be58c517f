// SPDX-License-Identifier: Apache-2.0
#include "primewright/small_prime_sieve.h"

#include <gtest/gtest.h>

#include "primewright/testing/gmp_numbers.h"

namespace primewright {
namespace {

using kit::testing::BigEndian;
using kit::testing::Mpz;
using kit::testing::TestRandom;

bool Sieved(const Mpz& n) {
  std::vector<std::uint8_t> bytes = BigEndian(n);
  return HasSmallFactor(std::span<const std::uint8_t, kCandidateBytes>(bytes.data(), kCandidateBytes));
}

// Every table entry counts: p times a large prime has p as its only small
// factor, so each prime below the limit must be found on its own, and the
// primes from the limit on must not be.
TEST(SmallPrimeSieveTest, FindsExactlyThePrimesBelowTheLimit) {
  TestRandom random(1);
  Mpz large = random.Prime(1000);
  Mpz p(3);
  int below = 0;
  for (; mpz_cmp_ui(p.v, kSieveLimit) < 0; mpz_nextprime(p.v, p.v), ++below) {
    Mpz n;
    mpz_mul(n.v, p.v, large.v);
    ASSERT_TRUE(Sieved(n)) << "missed the factor " << p.Hex();
  }
  EXPECT_EQ(below, 1899);  // odd primes below 2^14
  for (int beyond = 0; beyond < 50; ++beyond, mpz_nextprime(p.v, p.v)) {
    Mpz n;
    mpz_mul(n.v, p.v, large.v);
    ASSERT_FALSE(Sieved(n)) << "no factor below the limit, yet " << p.Hex() << " was taken for one";
  }
  EXPECT_FALSE(Sieved(large));
}

// Every byte position takes part in the residues: random candidates agree
// with GMP's divisibility test prime by prime.
TEST(SmallPrimeSieveTest, AgreesWithPlainTrialDivisionOnRandomCandidates) {
  TestRandom random(2);
  std::vector<unsigned long> primes;
  for (Mpz p(3); mpz_cmp_ui(p.v, kSieveLimit) < 0; mpz_nextprime(p.v, p.v)) primes.push_back(mpz_get_ui(p.v));
  int survivors = 0;
  for (int i = 0; i < 3000; ++i) {
    Mpz n = random.TopBits(1024);
    mpz_setbit(n.v, 0);
    bool divisible = false;
    for (unsigned long p : primes) divisible = divisible || mpz_divisible_ui_p(n.v, p);
    ASSERT_EQ(Sieved(n), divisible) << n.Hex();
    survivors += !divisible;
  }
  // About 12% of odd numbers have no odd factor below 2^14.
  EXPECT_GT(survivors, 250);
  EXPECT_LT(survivors, 450);
}

}  // namespace
}  // namespace primewright
