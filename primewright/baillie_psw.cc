// SPDX-License-Identifier: Apache-2.0
#include "primewright/baillie_psw.h"

#include <gmp.h>

namespace primewright {
namespace {

// mpz_probab_prime_p runs its Baillie-PSW test and then (reps - 24)
// Miller-Rabin rounds; 24 asks for the Baillie-PSW test alone.
constexpr int kBailliePswOnly = 24;

}  // namespace

bool PassesBailliePsw(std::span<const std::uint8_t> n) {
  mpz_t number;
  mpz_init2(number, n.size() * 8);
  mpz_import(number, n.size(), 1, 1, 1, 0, n.data());
  bool passes = mpz_probab_prime_p(number, kBailliePswOnly) != 0;
  // GMP hands its limbs to the wiping allocator that main installs.
  mpz_clear(number);
  return passes;
}

}  // namespace primewright
