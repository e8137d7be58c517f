// SPDX-License-Identifier: Apache-2.0
#include "primewright/prime_drawer.h"

#include "common/openssl_error.h"
#include "common/secret.h"
#include "primewright/baillie_psw.h"
#include "primewright/small_prime_sieve.h"

namespace primewright {

static_assert(kConfirmingRounds % 2 == 0, "rounds run in pairs");

kit::Result<kit::Bn> PrimeDrawer::Next() {
  while (true) {
    auto candidate = NextScreened();
    if (!candidate) return kit::Fail(candidate.error());
    if (!candidate->passed) continue;
    auto prime = Confirm(candidate->modulus);
    if (!prime) return kit::Fail(prime.error());
    if (*prime) {
      ++stats_.primes;
      return candidate->modulus.TakeN();
    }
  }
}

kit::Result<MillerRabinModulus> PrimeDrawer::DrawSurvivor() {
  kit::SecretBytes<kCandidateBytes> candidate;
  do {
    if (auto taken = candidates_.Take(candidate.bytes); !taken) return kit::Fail(taken.error());
    ++stats_.candidates;
    candidate.bytes.front() |= 0xc0;
    candidate.bytes.back() |= 0x01;
  } while (HasSmallFactor(candidate.bytes));
  ++stats_.sieve_survivors;
  kit::Bn n = kit::BnFromBytes(candidate.bytes);
  if (!n) return kit::Fail(kit::OpensslError("BN_bin2bn"));
  return MillerRabinModulus::Create(std::move(n), ctx_);
}

kit::Result<PrimeDrawer::Screened> PrimeDrawer::NextScreened() {
  if (ahead_) {
    Screened next = std::move(*ahead_);
    ahead_.reset();
    return next;
  }
  auto first = DrawSurvivor();
  if (!first) return kit::Fail(first.error());
  auto second = DrawSurvivor();
  if (!second) return kit::Fail(second.error());
  auto first_base = DrawBase(*first, bases_);
  if (!first_base) return kit::Fail(first_base.error());
  auto second_base = DrawBase(*second, bases_);
  if (!second_base) return kit::Fail(second_base.error());
  auto passed = StrongProbablePrimeRounds(*first, first_base->get(), *second, second_base->get(), ctx_);
  if (!passed) return kit::Fail(passed.error());
  stats_.random_base_rounds += 2;
  ahead_.emplace(Screened{std::move(*second), (*passed)[1]});
  return Screened{std::move(*first), (*passed)[0]};
}

kit::Result<bool> PrimeDrawer::Confirm(const MillerRabinModulus& m) {
  ++stats_.baillie_psw_tests;
  kit::SecretBytes<kCandidateBytes> n;
  if (BN_bn2binpad(m.n(), n.bytes.data(), static_cast<int>(n.bytes.size())) < 0) {
    return kit::Fail(kit::OpensslError("BN_bn2binpad"));
  }
  if (!PassesBailliePsw(n.bytes)) return false;
  for (int round = 0; round < kConfirmingRounds; round += 2) {
    auto first_base = DrawBase(m, bases_);
    if (!first_base) return kit::Fail(first_base.error());
    auto second_base = DrawBase(m, bases_);
    if (!second_base) return kit::Fail(second_base.error());
    auto passed = StrongProbablePrimeRounds(m, first_base->get(), m, second_base->get(), ctx_);
    if (!passed) return kit::Fail(passed.error());
    stats_.random_base_rounds += 2;
    if (!(*passed)[0] || !(*passed)[1]) return false;
  }
  return true;
}

}  // namespace primewright
