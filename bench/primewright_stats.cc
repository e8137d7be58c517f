// SPDX-License-Identifier: Apache-2.0
// primewright-stats [KEYS]: makes KEYS keys (50 unless given) the way
// primewright does and prints the mean work per key, for the benchmark.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/secure_random.h"
#include "primewright/key_generator.h"
#include "primewright/prime_drawer.h"
#include "primewright/small_prime_sieve.h"

namespace {

double CpuMillis() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Share of odd numbers with no odd prime factor below `limit`.
double SieveSurvivalBelow(unsigned limit) {
  double share = 1;
  for (unsigned p = 3; p < limit; p += 2) {
    bool prime = true;
    for (unsigned d = 3; d * d <= p && prime; d += 2) prime = p % d != 0;
    if (prime) share *= 1 - 1.0 / p;
  }
  return share;
}

}  // namespace

int main(int argc, char** argv) {
  long keys = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 50;
  if (keys <= 0) {
    std::fprintf(stderr, "usage: primewright-stats [KEYS]\n");
    return 2;
  }
  kit::KernelEntropy kernel;
  kit::SecureRandom random(kernel);
  primewright::KeyGenerator generator(random, random);
  auto start = std::chrono::steady_clock::now();
  double cpu_start = CpuMillis();
  for (long i = 0; i < keys; ++i) {
    if (auto key = generator.Generate(); !key) {
      std::fprintf(stderr, "primewright-stats: %s\n", key.error().message.c_str());
      return 1;
    }
  }
  double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double cpu_millis = CpuMillis() - cpu_start;
  const primewright::KeygenStats& s = generator.stats();
  auto per_key = [&](double total) { return total / static_cast<double>(keys); };

  // A random odd 1024-bit number is prime with probability about
  // 2 / ln(2^1024), so a prime takes ln(2^1024) / 2 candidates on average.
  const double candidates_per_prime = 1024 * std::log(2.0) / 2;
  // Accepting a prime takes 20 random-base rounds and the base-2 round at
  // the least; ours adds the screening round.
  const double least_exps = 2 * 21;
  const double ours_per_prime = 1 + primewright::kConfirmingRounds + 1;
  const double sieve_only_53 = 2 * candidates_per_prime * SieveSurvivalBelow(54) + least_exps;
  const double ours_expected =
      2 * candidates_per_prime * SieveSurvivalBelow(primewright::kSieveLimit) + 2 * ours_per_prime;

  std::printf("keys                         %ld\n", keys);
  std::printf("mean time per key            %.1f ms wall, %.1f ms CPU (in process, no start-up)\n", per_key(millis),
              per_key(cpu_millis));
  std::printf("prime pairs per key          %.3f\n", per_key(static_cast<double>(s.prime_pairs)));
  std::printf("candidates per key           %.1f   (expected %.1f)\n", per_key(static_cast<double>(s.candidates)),
              2 * candidates_per_prime);
  std::printf("sieve survivors per key      %.1f   (expected %.1f)\n", per_key(static_cast<double>(s.sieve_survivors)),
              2 * candidates_per_prime * SieveSurvivalBelow(primewright::kSieveLimit));
  std::printf("exponentiations per key      %.1f   (expected %.1f)\n",
              per_key(static_cast<double>(s.Exponentiations())), ours_expected);
  std::printf("  random-base rounds         %.1f\n", per_key(static_cast<double>(s.random_base_rounds)));
  std::printf("  Baillie-PSW tests          %.2f   (one base-2 exponentiation and one Lucas test each)\n",
              per_key(static_cast<double>(s.baillie_psw_tests)));
  std::printf("least possible               %.0f exponentiations (no composite reaches one)\n", least_exps);
  std::printf("with trial division to 53    %.1f exponentiations expected\n", sieve_only_53);
  return 0;
}
