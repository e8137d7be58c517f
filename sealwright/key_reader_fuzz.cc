// Any bytes into the RSA private key reader: it must never crash, and a key
// it accepts must be in the form the signer expects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sealwright/rsa_private_key.h"

namespace {

bool IsMagnitude(std::string_view n) { return !n.empty() && n[0] != '\0'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto key = sealwright::ParseRsaPrivateKey(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!key) {
    if (!key.error().message.starts_with("RSA private key: ")) std::abort();
    return 0;
  }
  if (!IsMagnitude(key->modulus) || !IsMagnitude(key->public_exponent) ||
      !IsMagnitude(key->private_exponent) || key->primes.size() < 2 ||
      key->modulus.size() > sealwright::kMaxModulusBits / 8) {
    std::abort();
  }
  for (const auto& prime : key->primes) {
    if (!IsMagnitude(prime)) std::abort();
  }
  return 0;
}
