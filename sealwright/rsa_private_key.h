// SPDX-License-Identifier: Apache-2.0
// The signing key as an RSA private key file carries it: a PKCS #1
// RSAPrivateKey in DER, read strictly and checked before it may sign.
#ifndef KIT_SEALWRIGHT_RSA_PRIVATE_KEY_H_
#define KIT_SEALWRIGHT_RSA_PRIVATE_KEY_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "common/status.h"

namespace sealwright {

// Moduli above this size are refused: the signer cannot use them, and the
// checks on a larger key would let a crafted file cost minutes of CPU.
inline constexpr std::size_t kMaxModulusBits = 16384;

// Keys of more primes are refused. Multi-prime keys in use have three to
// five; each prime costs the checks a reduction of the private exponent,
// and a key file at the size limit could list a million of them.
inline constexpr std::size_t kMaxPrimes = 16;

// A checked key. Each number is a big-endian magnitude without leading zero
// bytes. Everything is wiped when the key is destroyed.
struct RsaPrivateKey {
  RsaPrivateKey() = default;
  ~RsaPrivateKey();
  RsaPrivateKey(RsaPrivateKey&&) = default;
  RsaPrivateKey(const RsaPrivateKey&) = delete;
  RsaPrivateKey& operator=(const RsaPrivateKey&) = delete;
  RsaPrivateKey& operator=(RsaPrivateKey&&) = delete;

  std::string modulus;
  std::string public_exponent;
  std::string private_exponent;
  std::vector<std::string> primes;  // prime1, prime2, then any further ones
  // The file's coefficient (prime2^-1 mod prime1) when it is positive, else
  // empty. Never checked by the reader: a signer may use it only after
  // checking it, which costs less than computing it.
  std::string coefficient_hint;
};

// Reads `der` as exactly one RSAPrivateKey: shortest lengths and integers,
// nothing after it, version at most 1, optional CRT values (never trusted:
// only the coefficient is passed on, unchecked, as a hint) and further
// primes. Refuses keys whose numbers do not form an RSA
// key: a non-positive modulus, private exponent or prime, a public exponent
// outside 2 .. 2^31-1, a prime not above 1, primes whose product is not the
// modulus, or a private exponent that does not invert the public exponent
// modulo prime - 1 for every prime. Refuses, before any arithmetic, keys
// beyond what it takes on: a modulus over kMaxModulusBits, more than
// kMaxPrimes primes, or a private exponent with more than twice as many bits
// as the modulus (a generator writes one below the modulus, or d + phi(n)
// one bit above it). Within those
// bounds the checks take milliseconds. Errors begin with "RSA private key: "
// and name the failed check; bytes that hold a PKCS #8 or an EC private key
// instead get an error naming that format.
kit::Result<RsaPrivateKey> ParseRsaPrivateKey(std::string_view der);

// Reads the RSA private key file at `path`, used as given, through `files`. The first block
// that FindPemBlock accepts must be labelled exactly kit::kRsaPrivateKeyLabel;
// its header lines are ignored and its bytes go to ParseRsaPrivateKey. Fails
// with ReadWholeFile's error (files over 16 MiB included), with "expected
// input bytes to be PEM encoded RSA PRIVATE KEY" when there is no such
// block, or with the key reader's error. The file's bytes and the block's
// are wiped before this returns, however it returns.
kit::Result<RsaPrivateKey> ReadRsaPrivateKeyFile(kit::Files& files, const std::string& path);

// The same through the operating system's calls.
kit::Result<RsaPrivateKey> ReadRsaPrivateKeyFile(const std::string& path);

}  // namespace sealwright

#endif  // KIT_SEALWRIGHT_RSA_PRIVATE_KEY_H_
