// SPDX-License-Identifier: Apache-2.0
// Numbers for the tests of the prime and key arithmetic, worked out with GMP
// so that expectations do not come from the OpenSSL code under test.
#ifndef KIT_PRIMEWRIGHT_TESTING_GMP_NUMBERS_H_
#define KIT_PRIMEWRIGHT_TESTING_GMP_NUMBERS_H_

#include <gmp.h>
#include <openssl/bn.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bignum.h"

namespace kit::testing {

// An owned mpz_t.
class Mpz {
 public:
  Mpz() { mpz_init(v); }
  explicit Mpz(unsigned long x) { mpz_init_set_ui(v, x); }
  explicit Mpz(const char* decimal) {
    if (mpz_init_set_str(v, decimal, 10) != 0) throw std::invalid_argument(decimal);
  }
  Mpz(const Mpz& other) { mpz_init_set(v, other.v); }
  Mpz& operator=(const Mpz& other) {
    mpz_set(v, other.v);
    return *this;
  }
  ~Mpz() { mpz_clear(v); }

  bool operator==(const Mpz& other) const { return mpz_cmp(v, other.v) == 0; }
  std::string Hex() const {
    std::string text(mpz_sizeinbase(v, 16) + 2, '\0');
    mpz_get_str(text.data(), 16, v);
    text.resize(text.find('\0'));
    return text;
  }

  mpz_t v;
};

inline void PrintTo(const Mpz& x, std::ostream* os) { *os << "0x" << x.Hex(); }

// The `size` big-endian bytes of x (which must fit).
inline std::vector<std::uint8_t> BigEndian(const Mpz& x, std::size_t size = 128) {
  std::vector<std::uint8_t> bytes(size);
  std::size_t count = 0;
  std::vector<std::uint8_t> magnitude((mpz_sizeinbase(x.v, 2) + 7) / 8 + 1);
  mpz_export(magnitude.data(), &count, 1, 1, 1, 0, x.v);
  if (count > size) throw std::length_error("number too large");
  std::copy_n(magnitude.begin(), count, bytes.end() - static_cast<std::ptrdiff_t>(count));
  return bytes;
}

inline Mpz FromBn(const BIGNUM* bn) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, bytes.data());
  Mpz x;
  mpz_import(x.v, bytes.size(), 1, 1, 1, 0, bytes.data());
  return x;
}

inline Bn ToBn(const Mpz& x) {
  std::vector<std::uint8_t> bytes = BigEndian(x, (mpz_sizeinbase(x.v, 2) + 7) / 8);
  return kit::BnFromBytes(bytes);
}

// Seeded random numbers, so that a failure can be repeated.
class TestRandom {
 public:
  explicit TestRandom(unsigned long seed) {
    gmp_randinit_default(state_);
    gmp_randseed_ui(state_, seed);
  }
  ~TestRandom() { gmp_randclear(state_); }
  TestRandom(const TestRandom&) = delete;
  TestRandom& operator=(const TestRandom&) = delete;

  // A number of exactly `bits` bits with its two top bits set.
  Mpz TopBits(unsigned bits) {
    Mpz x;
    mpz_urandomb(x.v, state_, bits);
    mpz_setbit(x.v, bits - 1);
    mpz_setbit(x.v, bits - 2);
    return x;
  }

  // A prime of exactly `bits` bits with its two top bits set.
  Mpz Prime(unsigned bits) {
    while (true) {
      Mpz p = TopBits(bits);
      mpz_nextprime(p.v, p.v);
      if (mpz_sizeinbase(p.v, 2) == bits) return p;
    }
  }

 private:
  gmp_randstate_t state_;
};

}  // namespace kit::testing

#endif  // KIT_PRIMEWRIGHT_TESTING_GMP_NUMBERS_H_
