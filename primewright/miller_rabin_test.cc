// SPDX-License-Identifier: Apache-2.0
#include "primewright/miller_rabin.h"

#include <gtest/gtest.h>

#include <set>

#include "primewright/testing/gmp_numbers.h"

namespace primewright {
namespace {

using kit::testing::Mpz;
using kit::testing::TestRandom;
using kit::testing::ToBn;

class MillerRabinTest : public ::testing::Test {
 protected:
  MillerRabinModulus Modulus(const Mpz& n) {
    auto modulus = MillerRabinModulus::Create(ToBn(n), ctx_.get());
    if (!modulus) throw std::runtime_error(modulus.error().message);
    return std::move(*modulus);
  }

  kit::BnCtx ctx_{BN_CTX_new()};
  kit::KernelEntropy kernel_;
  kit::SecureRandom random_{kernel_};
  RandomBatch batch_{random_};
};

struct RoundCase {
  const char* n;
  unsigned long base;
  bool passes;
};

// Small numbers whose verdicts are worked out by hand, strong liars among
// them, run two at a time so that each verdict must land on its own pair.
TEST_F(MillerRabinTest, KnownVerdicts) {
  const RoundCase cases[] = {
      {"13", 2, true},    // 12 = 3 * 2^2: 2^3 = 8, then 8^2 = -1
      {"17", 3, true},    // 16 = 2^4: -1 turns up only at the third squaring
      {"561", 2, false},  // Carmichael: 2^35 then 166, 67, 1 with no -1 before it
      {"2047", 2, true},  // 23 * 89, a strong liar to base 2
      {"2047", 3, false},
      {"3215031751", 2, true},  // 151 * 751 * 28351, a strong liar to 2, 3, 5 and 7
      {"3215031751", 7, true},
      {"3215031751", 11, false},
      {"1000000007", 5, true},  // prime
      {"1000000009", 123456, true},
  };
  constexpr std::size_t kCount = std::size(cases);
  for (std::size_t i = 0; i < kCount; ++i) {
    const RoundCase& a = cases[i];
    const RoundCase& b = cases[(i + 1) % kCount];
    MillerRabinModulus ma = Modulus(Mpz(a.n));
    MillerRabinModulus mb = Modulus(Mpz(b.n));
    auto verdicts = StrongProbablePrimeRounds(ma, ToBn(Mpz(a.base)).get(), mb, ToBn(Mpz(b.base)).get(), ctx_.get());
    ASSERT_TRUE(verdicts);
    EXPECT_EQ((*verdicts)[0], a.passes) << a.n << " to base " << a.base;
    EXPECT_EQ((*verdicts)[1], b.passes) << b.n << " to base " << b.base;
  }
}

// Full-size numbers take the vectorised path, with two moduli or one.
TEST_F(MillerRabinTest, FullSizePrimesPassAndSemiprimesFail) {
  TestRandom random(3);
  Mpz prime = random.Prime(1024);
  Mpz semiprime;
  mpz_mul(semiprime.v, random.Prime(512).v, random.Prime(512).v);
  ASSERT_EQ(mpz_sizeinbase(semiprime.v, 2), 1024u);
  MillerRabinModulus p = Modulus(prime);
  MillerRabinModulus s = Modulus(semiprime);
  for (int round = 0; round < 4; ++round) {
    kit::Bn a1 = *DrawBase(p, batch_), a2 = *DrawBase(s, batch_), a3 = *DrawBase(p, batch_);
    auto mixed = StrongProbablePrimeRounds(p, a1.get(), s, a2.get(), ctx_.get());
    ASSERT_TRUE(mixed);
    EXPECT_TRUE((*mixed)[0]);
    EXPECT_FALSE((*mixed)[1]);
    auto same = StrongProbablePrimeRounds(p, a1.get(), p, a3.get(), ctx_.get());
    ASSERT_TRUE(same);
    EXPECT_TRUE((*same)[0] && (*same)[1]);
  }
}

TEST_F(MillerRabinTest, BasesCoverExactlyTwoToNMinusTwo) {
  MillerRabinModulus m = Modulus(Mpz(7));
  std::set<unsigned long> seen;
  for (int i = 0; i < 200; ++i) {
    auto base = DrawBase(m, batch_);
    ASSERT_TRUE(base);
    seen.insert(BN_get_word(base->get()));
  }
  EXPECT_EQ(seen, (std::set<unsigned long>{2, 3, 4, 5}));
}

}  // namespace
}  // namespace primewright
