// SPDX-License-Identifier: Apache-2.0
#include "primewright/key_generator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/testing/fake_entropy.h"
#include "primewright/prime_drawer.h"
#include "primewright/testing/gmp_numbers.h"

namespace primewright {
namespace {

using namespace std::chrono_literals;
using kit::testing::AfterScript;
using kit::testing::BigEndian;
using kit::testing::FillerBytes;
using kit::testing::FromBn;
using kit::testing::Mpz;
using kit::testing::ScriptedEntropy;
using kit::testing::SlowEntropy;
using kit::testing::TestRandom;

// Candidates for scripted draws, worked out with GMP.
struct Candidates {
  Mpz a, b, c;              // primes of 1024 bits, two top bits set
  Mpz e_divides_p_minus_1;  // a prime p with 65537 | p - 1
  Mpz a_minus_2;            // the odd number just below a, a multiple of 3
  Mpz semiprime;            // composite without small factors
};

Candidates MakeCandidates() {
  TestRandom random(5);
  Candidates c;
  do {
    c.a = random.Prime(1024);
  } while (mpz_fdiv_ui(c.a.v, 3) != 2);
  c.b = random.Prime(1024);
  c.c = random.Prime(1024);
  mpz_sub_ui(c.a_minus_2.v, c.a.v, 2);
  while (true) {
    Mpz x = random.TopBits(1024);
    // x - (x mod e) + 1, made odd by adding e if needed.
    mpz_sub_ui(x.v, x.v, mpz_fdiv_ui(x.v, kPublicExponent));
    mpz_add_ui(x.v, x.v, 1);
    if (mpz_even_p(x.v)) mpz_add_ui(x.v, x.v, kPublicExponent);
    if (mpz_probab_prime_p(x.v, 30) && mpz_sizeinbase(x.v, 2) == 1024 && mpz_tstbit(x.v, 1022)) {
      c.e_divides_p_minus_1 = x;
      break;
    }
  }
  do {
    mpz_mul(c.semiprime.v, random.Prime(512).v, random.Prime(512).v);
  } while (!mpz_tstbit(c.semiprime.v, 1022));
  return c;
}

const Candidates& TestCandidates() {
  static const Candidates candidates = MakeCandidates();
  return candidates;
}

// The bytes a source must give for these candidates, in order.
std::vector<std::uint8_t> Script(const std::vector<Mpz>& candidates) {
  std::vector<std::uint8_t> script;
  for (const Mpz& x : candidates) {
    std::vector<std::uint8_t> bytes = BigEndian(x);
    script.insert(script.end(), bytes.begin(), bytes.end());
  }
  return script;
}

// Checks every part of `key` against p and q, computed apart with GMP.
void ExpectKeyFrom(const RsaKey& key, const Mpz& p, const Mpz& q) {
  Mpz n, p1, q1, phi, d, dp, dq, qinv, e(kPublicExponent);
  mpz_mul(n.v, p.v, q.v);
  mpz_sub_ui(p1.v, p.v, 1);
  mpz_sub_ui(q1.v, q.v, 1);
  mpz_mul(phi.v, p1.v, q1.v);
  ASSERT_NE(mpz_invert(d.v, e.v, phi.v), 0);
  mpz_mod(dp.v, d.v, p1.v);
  mpz_mod(dq.v, d.v, q1.v);
  ASSERT_NE(mpz_invert(qinv.v, q.v, p.v), 0);
  EXPECT_EQ(FromBn(key.p.get()), p);
  EXPECT_EQ(FromBn(key.q.get()), q);
  EXPECT_EQ(FromBn(key.n.get()), n);
  EXPECT_EQ(BN_num_bits(key.n.get()), kModulusBits);
  EXPECT_EQ(FromBn(key.e.get()), e);
  EXPECT_EQ(FromBn(key.d.get()), d);  // modulo phi, not the lcm
  EXPECT_EQ(FromBn(key.dp.get()), dp);
  EXPECT_EQ(FromBn(key.dq.get()), dq);
  EXPECT_EQ(FromBn(key.qinv.get()), qinv);
}

// Clears the bits the generator is to set itself.
Mpz Stripped(const Mpz& x) {
  Mpz y = x;
  mpz_clrbit(y.v, 1023);
  mpz_clrbit(y.v, 1022);
  mpz_clrbit(y.v, 0);
  return y;
}

TEST(KeyGeneratorTest, TakesTheFirstTwoPrimesDrawnAndRedrawsBothWhenThePairIsUnfit) {
  const Candidates& c = TestCandidates();
  struct Case {
    const char* what;
    std::vector<Mpz> draws;
    std::uint64_t prime_pairs;
  } cases[] = {
      // a - 2 is dropped, not stepped up to the prime a; the top bits and
      // the low bit of b are the generator's to set.
      {"composites are dropped", {c.a_minus_2, c.semiprime, Stripped(c.b), c.c}, 1},
      {"p = q", {c.a, c.a, c.b, c.c}, 2},
      {"e divides p - 1", {c.e_divides_p_minus_1, c.a, c.b, c.c}, 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ScriptedEntropy script(Script(t.draws), AfterScript::kPad);
    kit::SecureRandom candidates(script);
    kit::KernelEntropy kernel;
    kit::SecureRandom bases(kernel);
    KeyGenerator generator(candidates, bases);
    auto key = generator.Generate();
    ASSERT_TRUE(key) << key.error().message;
    ExpectKeyFrom(*key, c.b, c.c);
    const KeygenStats& stats = generator.stats();
    EXPECT_EQ(stats.prime_pairs, t.prime_pairs);
    // Each survivor of the sieve met one random base, and each prime the
    // Baillie-PSW test and the confirming rounds.
    EXPECT_EQ(stats.primes, 2 * t.prime_pairs);
    EXPECT_EQ(stats.baillie_psw_tests, stats.primes);
    EXPECT_EQ(stats.random_base_rounds, stats.sieve_survivors + kConfirmingRounds * stats.primes);
  }
}

TEST(KeyGeneratorTest, KeysFromTheKernelDiffer) {
  kit::KernelEntropy kernel;
  kit::SecureRandom random(kernel);
  KeyGenerator generator(random, random);
  auto first = generator.Generate();
  auto second = generator.Generate();
  ASSERT_TRUE(first && second);
  EXPECT_NE(BN_cmp(first->n.get(), second->n.get()), 0);
  ExpectKeyFrom(*first, FromBn(first->p.get()), FromBn(first->q.get()));
}

TEST(KeyGeneratorTest, AFailingSourceEndsGenerationWithItsError) {
  // At the very first read, and at the third: a key takes at least three
  // batches of 4096 bytes, two of them bases for the 20 rounds on p and q.
  for (std::size_t good_bytes : {0, 10000}) {
    ScriptedEntropy source(FillerBytes(good_bytes), AfterScript::kFail, "getrandom: Function not implemented");
    kit::SecureRandom random(source);
    KeyGenerator generator(random, random);
    auto key = generator.Generate();
    ASSERT_FALSE(key) << good_bytes;
    EXPECT_EQ(key.error().message, "getrandom: Function not implemented");
  }
}

TEST(KeyGeneratorTest, ASlowFirstReadWarnsOnceAndTheKeyStillComes) {
  int warnings[2];
  ASSERT_EQ(pipe2(warnings, O_NONBLOCK), 0);
  kit::KernelEntropy kernel;
  SlowEntropy source(kernel, 300ms);
  kit::SecureRandom random(source, warnings[1], 50ms);
  KeyGenerator generator(random, random);
  auto key = generator.Generate();
  ASSERT_TRUE(key) << key.error().message;
  char text[512];
  ssize_t n = read(warnings[0], text, sizeof text);
  close(warnings[0]);
  close(warnings[1]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(n)), kit::SecureRandom::kBlockedWarning);
}

}  // namespace
}  // namespace primewright
