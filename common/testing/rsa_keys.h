// SPDX-License-Identifier: Apache-2.0
// RSA keys of any size and shape for tests, and the DER and PEM pieces to
// write them in valid and broken forms.
#ifndef KIT_COMMON_TESTING_RSA_KEYS_H_
#define KIT_COMMON_TESTING_RSA_KEYS_H_

#include <openssl/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace kit::testing {

// A key's numbers as big-endian magnitudes without leading zero bytes.
struct TestKey {
  std::string n, e, d;
  std::vector<std::string> primes;
  // CRT exponent d mod (r - 1) for each prime, and the coefficients: q^-1
  // mod p for the second prime, (r_1 ... r_{i-1})^-1 mod r_i for later ones.
  std::vector<std::string> exponents, coefficients;
};

// A fresh key whose modulus has exactly `bits` bits, made of `prime_count`
// distinct random primes, with public exponent `e`. Throws on failure.
TestKey GenerateTestKey(int bits, int prime_count = 2, unsigned long e = 65537);

// A key that passes every arithmetic check of the key reader but is no RSA
// key: its modulus is the square of one prime of `bits` / 2 bits, listed
// twice, so signatures made with it do not verify.
TestKey GenerateSquareModulusKey(int bits);

// A private exponent for `key` that is `extra_bits` longer than its
// modulus and still works: d plus a multiple of the product of (prime - 1).
std::string LongPrivateExponent(const TestKey& key, int extra_bits);

// A fresh two-prime key of `bits` bits whose d is its least private
// exponent plus (p - 1)(q - 1), and so one bit longer than its modulus, as
// some key generators write it. Its CRT values are those of the least one.
TestKey GenerateKeyWithDPlusPhi(int bits);

// `n`'s magnitude, big-endian, without leading zero bytes: how a key's
// numbers stand in its DER, and so in a program's memory.
std::string BigEndianBytes(const BIGNUM* n);

// A DER INTEGER holding the non-negative `magnitude`.
std::string DerInteger(std::string_view magnitude);
// A DER INTEGER holding `value`, which may be negative.
std::string DerSmallInteger(long value);
// A DER element with `tag` around the concatenation of `parts`.
std::string DerElement(unsigned char tag, const std::vector<std::string>& parts);

// The top-level elements of `key`'s RSAPrivateKey in file order: version (1
// for more than two primes, else 0), n, e, d, p, q, dP, dQ, qInv, and the
// OtherPrimeInfos SEQUENCE when there are further primes.
std::vector<std::string> KeyFields(const TestKey& key);

// The RSAPrivateKey DER of `key`.
std::string EncodeKey(const TestKey& key);

// `der` as a strict PEM block under `label`.
std::string PemText(std::string_view label, std::string_view der);

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_RSA_KEYS_H_
