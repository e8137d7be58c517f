// SPDX-License-Identifier: Apache-2.0
// RSASSA-PKCS1-v1_5 signatures over SHA-256, made and checked with OpenSSL.
#ifndef KIT_SEALWRIGHT_RSA_SIGNER_H_
#define KIT_SEALWRIGHT_RSA_SIGNER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/status.h"
#include "sealwright/rsa_private_key.h"

namespace sealwright {

// The shortest modulus that holds a SHA-256 signature: the 19-byte
// DigestInfo prefix, the 32-byte digest and at least 11 bytes of padding.
inline constexpr std::size_t kMinModulusBytes = 62;

// Signs `message` with `key` and returns a signature as long as the modulus.
// A modulus under kMinModulusBytes fails with "... message too long for RSA
// key size ..."; OpenSSL's own failures come back with its reason. Keys of
// two primes sign through the Chinese remainder theorem with values
// recomputed from the primes; others sign with the private exponent alone.
kit::Result<std::string> SignSha256(const RsaPrivateKey& key, std::string_view message);

// Succeeds when `signature` is a valid signature of `message` under the
// public key (`modulus`, `public_exponent`, both big-endian magnitudes).
kit::Status VerifySha256(std::string_view modulus, std::string_view public_exponent, std::string_view message,
                         std::string_view signature);

}  // namespace sealwright

#endif  // KIT_SEALWRIGHT_RSA_SIGNER_H_
