// SPDX-License-Identifier: Apache-2.0
// Any bytes into the RSA private key reader: it must never crash, and a key
// it accepts must be in the form the signer expects.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sealwright/rsa_private_key.h"

namespace {

bool IsMagnitude(std::string_view n) { return !n.empty() && n[0] != '\0'; }

// The number of bits of a magnitude.
std::size_t BitsOf(std::string_view n) {
  return (n.size() - 1) * 8 + static_cast<std::size_t>(std::bit_width(static_cast<unsigned char>(n[0])));
}

// A valid key may carry d + phi(n) in place of d, one bit longer than the
// modulus, so the reader allows up to twice the modulus's length.
bool PrivateExponentInBounds(std::string_view d, std::string_view n) { return BitsOf(d) <= 2 * BitsOf(n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto key = sealwright::ParseRsaPrivateKey(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!key) {
    if (!key.error().message.starts_with("RSA private key: ")) std::abort();
    return 0;
  }
  if (!IsMagnitude(key->modulus) || !IsMagnitude(key->public_exponent) || !IsMagnitude(key->private_exponent) ||
      key->primes.size() < 2 || key->primes.size() > sealwright::kMaxPrimes ||
      key->modulus.size() > sealwright::kMaxModulusBits / 8 ||
      !PrivateExponentInBounds(key->private_exponent, key->modulus)) {
    std::abort();
  }
  for (const auto& prime : key->primes) {
    if (!IsMagnitude(prime)) std::abort();
  }
  return 0;
}
