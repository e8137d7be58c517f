// SPDX-License-Identifier: Apache-2.0
#include "primewright/small_prime_sieve.h"

#include <array>

#include "common/wipe.h"

namespace primewright {
namespace {

// The candidate is read as 32 words of 32 bits, least significant first.
constexpr std::size_t kWords = kCandidateBytes / 4;

// A candidate's residue modulo m is gathered as the sum over its words w_j
// of w_j * (2^(32 j) mod m). With m below 2^27 each product stays below
// 2^59 and all 32 add up without overflowing 64 bits. Consecutive primes
// share one such modulus, so one sum serves several primes.
constexpr std::uint64_t kModulusLimit = std::uint64_t{1} << 27;

// Sums are formed a block of moduli at a time and a candidate leaves at the
// first block that finds a factor: the first block alone (primes below
// about 300) turns away four candidates in five.
constexpr std::size_t kBlock = 16;

constexpr std::size_t CountOddPrimes() {
  std::array<bool, kSieveLimit> composite{};
  std::size_t count = 0;
  for (std::uint32_t i = 3; i < kSieveLimit; i += 2) {
    if (composite[i]) continue;
    ++count;
    for (std::uint32_t k = i * i; k < kSieveLimit; k += 2 * i) composite[k] = true;
  }
  return count;
}

constexpr std::size_t kPrimeCount = CountOddPrimes();

constexpr std::array<std::uint32_t, kPrimeCount> OddPrimes() {
  std::array<bool, kSieveLimit> composite{};
  std::array<std::uint32_t, kPrimeCount> primes{};
  std::size_t count = 0;
  for (std::uint32_t i = 3; i < kSieveLimit; i += 2) {
    if (composite[i]) continue;
    primes[count++] = i;
    for (std::uint32_t k = i * i; k < kSieveLimit; k += 2 * i) composite[k] = true;
  }
  return primes;
}

constexpr std::array<std::uint32_t, kPrimeCount> kPrimes = OddPrimes();

constexpr std::size_t CountModuli() {
  std::size_t count = 1;
  std::uint64_t product = 1;
  for (std::uint32_t p : kPrimes) {
    if (product * p >= kModulusLimit) {
      ++count;
      product = 1;
    }
    product *= p;
  }
  return count;
}

constexpr std::size_t kModulusCount = CountModuli();
constexpr std::size_t kBlockCount = (kModulusCount + kBlock - 1) / kBlock;
constexpr std::size_t kPaddedModuli = kBlockCount * kBlock;

struct Moduli {
  // Products of consecutive primes; the padding at the end stays 1.
  std::array<std::uint64_t, kPaddedModuli> value{};
  // For each prime, the position of its modulus within its block.
  std::array<std::uint8_t, kPrimeCount> slot{};
  // For each block, the index of its first prime; one more entry marks the end.
  std::array<std::uint16_t, kBlockCount + 1> first_prime{};
};

constexpr Moduli GroupPrimes() {
  Moduli moduli;
  moduli.value.fill(1);
  std::size_t current = 0;
  for (std::size_t k = 0; k < kPrimeCount; ++k) {
    if (moduli.value[current] * kPrimes[k] >= kModulusLimit) {
      ++current;
      if (current % kBlock == 0) {
        moduli.first_prime[current / kBlock] = static_cast<std::uint16_t>(k);
      }
    }
    moduli.value[current] *= kPrimes[k];
    moduli.slot[k] = static_cast<std::uint8_t>(current % kBlock);
  }
  for (std::size_t block = current / kBlock + 1; block <= kBlockCount; ++block) {
    moduli.first_prime[block] = static_cast<std::uint16_t>(kPrimeCount);
  }
  return moduli;
}

constexpr Moduli kModuli = GroupPrimes();

using WeightTable = std::array<std::array<std::uint32_t, kPaddedModuli>, kWords>;

// kWeights[j][i] = 2^(32 j) mod modulus i, laid out so that one word meets a
// run of consecutive moduli, which the compiler turns into vector code.
constexpr WeightTable ComputeWeights() {
  WeightTable weights{};
  for (std::size_t i = 0; i < kModulusCount; ++i) {
    const std::uint64_t m = kModuli.value[i];
    std::uint64_t power = 1;
    for (std::size_t j = 0; j < kWords; ++j) {
      weights[j][i] = static_cast<std::uint32_t>(power);
      power = (power << 32) % m;
    }
  }
  return weights;
}

constexpr WeightTable kWeights = ComputeWeights();

// x is divisible by the odd prime p exactly when x * p^-1 mod 2^64 is at
// most (2^64 - 1) / p: multiplication by the inverse maps the multiples of p
// onto 0 .. (2^64 - 1) / p and everything else above it. One multiply and
// compare per prime instead of a division.
struct DivisibilityTest {
  std::uint64_t inverse;
  std::uint64_t bound;
};

constexpr std::array<DivisibilityTest, kPrimeCount> ComputeTests() {
  std::array<DivisibilityTest, kPrimeCount> tests{};
  for (std::size_t k = 0; k < kPrimeCount; ++k) {
    const std::uint64_t p = kPrimes[k];
    // p * p = 1 mod 8; each Newton step doubles the correct low bits.
    std::uint64_t inverse = p;
    for (int step = 0; step < 5; ++step) inverse *= 2 - p * inverse;
    tests[k] = {inverse, ~std::uint64_t{0} / p};
  }
  return tests;
}

constexpr std::array<DivisibilityTest, kPrimeCount> kTests = ComputeTests();

static_assert(kTests[0].inverse * 3 == 1 && kTests[kPrimeCount - 1].inverse * kPrimes.back() == 1);
static_assert(kModuli.first_prime[kBlockCount] == kPrimeCount);

}  // namespace

// The sums vectorise; wider vectors, where the processor has them, make the
// sieve about 40% cheaper. The loader picks the version once at start-up.
// The versions are x86-64 levels; elsewhere the one portable build serves.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
bool HasSmallFactor(std::span<const std::uint8_t, kCandidateBytes> candidate) {
  std::array<std::uint32_t, kWords> words;
  for (std::size_t j = 0; j < kWords; ++j) {
    const std::uint8_t* b = candidate.data() + kCandidateBytes - 4 * (j + 1);
    words[j] = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  }
  std::array<std::uint64_t, kBlock> sums;
  bool found = false;
  for (std::size_t block = 0; block < kBlockCount && !found; ++block) {
    const std::size_t first = block * kBlock;
    sums.fill(0);
    for (std::size_t j = 0; j < kWords; ++j) {
      const std::uint64_t word = words[j];
      const std::uint32_t* weight = kWeights[j].data() + first;
      for (std::size_t i = 0; i < kBlock; ++i) sums[i] += word * weight[i];
    }
    for (std::size_t k = kModuli.first_prime[block]; k < kModuli.first_prime[block + 1]; ++k) {
      found |= sums[kModuli.slot[k]] * kTests[k].inverse <= kTests[k].bound;
    }
  }
  // Both are the candidate in other forms, and a survivor may become a
  // secret prime.
  kit::WipeMemory(words.data(), sizeof words);
  kit::WipeMemory(sums.data(), sizeof sums);
  return found;
}

}  // namespace primewright
