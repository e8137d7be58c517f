// SPDX-License-Identifier: Apache-2.0
#include "common/testing/rsa_keys.h"

#include <openssl/bn.h>

#include <bit>
#include <stdexcept>

#include "common/bignum.h"
#include "common/der.h"
#include "common/pem.h"
#include "common/testing/recording_writer.h"

namespace kit::testing {
namespace {

// Draws RSA keys with OpenSSL and keeps each number as a byte string, then builds DER and PEM text
// from those strings. GenerateTestKey is the base: GenerateKeyWithDPlusPhi redraws keys from it
// and swaps in an exponent from LongPrivateExponent. For output, KeyFields turns a key into
// encoded elements, EncodeKey wraps them in one SEQUENCE and PemText adds the armour. The
// generators report failed steps by throwing, but simply draw again when the random primes do not
// suit.
Bn NewBn() {
  Bn n(BN_new());
  if (!n) throw std::runtime_error("BN_new");
  return n;
}

// Takes an int because OpenSSL calls report success as 1 and failure as 0; results that are
// pointers are compared with nullptr by the caller.
void Check(int ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

// Zero comes out as an empty string, since BN_num_bytes is 0 for it.
std::string BigEndianBytes(const BIGNUM* n) {
  std::string out(static_cast<std::size_t>(BN_num_bytes(n)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// e_value must be odd: phi is even, so an even one never has an inverse and the loop would not
// end.
TestKey GenerateTestKey(int bits, int prime_count, unsigned long e_value) {
  BnCtx ctx(BN_CTX_new());
  Bn e = NewBn();
  Check(BN_set_word(e.get(), e_value), "BN_set_word");
  while (true) {
    std::vector<Bn> primes;
    Bn n = NewBn();
    Bn phi = NewBn();
    Check(BN_one(n.get()) && BN_one(phi.get()), "BN_one");
    for (int i = 0; i < prime_count; ++i) {
      // Each product of primes may come out a bit short of the sum of
      // their sizes; sizing each prime from what is still missing keeps
      // keys of many primes from being redrawn without end.
      int missing = bits - (i == 0 ? 0 : BN_num_bits(n.get()));
      // For 2048 bits and three primes, the first gets 2048 / 3 = 682 bits, the second (2048 -
      // 682) / 2 = 683, and the third whatever the product then lacks. On the first round n is 1,
      // whose one bit must not count, hence the 0 above.
      int size = missing / (prime_count - i);
      Bn p = NewBn();
      Check(BN_generate_prime_ex2(p.get(), size, 0, nullptr, nullptr, nullptr, ctx.get()), "BN_generate_prime_ex2");
      Bn p_minus_1 = NewBn();
      Check(BN_sub(p_minus_1.get(), p.get(), BN_value_one()), "BN_sub");
      Check(BN_mul(n.get(), n.get(), p.get(), ctx.get()), "BN_mul");
      Check(BN_mul(phi.get(), phi.get(), p_minus_1.get(), ctx.get()), "BN_mul");
      primes.push_back(std::move(p));
    }
    bool distinct = true;
    for (std::size_t i = 0; i < primes.size(); ++i) {
      for (std::size_t j = i + 1; j < primes.size(); ++j) {
        if (BN_cmp(primes[i].get(), primes[j].get()) == 0) distinct = false;
      }
    }
    // The product can still fall one bit short, and a repeated prime would make phi wrong, so
    // either case starts over with new primes.
    if (!distinct || BN_num_bits(n.get()) != bits) continue;
    Bn d = NewBn();
    // No inverse exists when e shares a factor with some prime minus 1.
    if (BN_mod_inverse(d.get(), e.get(), phi.get(), ctx.get()) == nullptr) continue;

    TestKey key{BigEndianBytes(n.get()), BigEndianBytes(e.get()), BigEndianBytes(d.get()), {}, {}, {}};
    Bn product = NewBn();
    Check(BN_one(product.get()), "BN_one");
    for (std::size_t i = 0; i < primes.size(); ++i) {
      Bn p_minus_1 = NewBn();
      Bn exponent = NewBn();
      Check(BN_sub(p_minus_1.get(), primes[i].get(), BN_value_one()), "BN_sub");
      Check(BN_mod(exponent.get(), d.get(), p_minus_1.get(), ctx.get()), "BN_mod");
      key.primes.push_back(BigEndianBytes(primes[i].get()));
      key.exponents.push_back(BigEndianBytes(exponent.get()));
      // The second prime is the odd one out: its coefficient is q^-1 mod p, inverted modulo the
      // first prime, while later ones invert the product of all earlier primes modulo themselves.
      if (i == 1) {
        Bn coefficient = NewBn();
        Check(BN_mod_inverse(coefficient.get(), primes[1].get(), primes[0].get(), ctx.get()) != nullptr,
              "BN_mod_inverse");
        key.coefficients.push_back(BigEndianBytes(coefficient.get()));
      } else if (i > 1) {
        Bn coefficient = NewBn();
        Check(BN_mod_inverse(coefficient.get(), product.get(), primes[i].get(), ctx.get()) != nullptr,
              "BN_mod_inverse");
        key.coefficients.push_back(BigEndianBytes(coefficient.get()));
      }
      // Must come after the coefficient, which needs the product without the current prime.
      Check(BN_mul(product.get(), product.get(), primes[i].get(), ctx.get()), "BN_mul");
    }
    return key;
  }
}

TestKey GenerateSquareModulusKey(int bits) {
  BnCtx ctx(BN_CTX_new());
  Bn p = NewBn(), n = NewBn(), p_minus_1 = NewBn(), e = NewBn(), d = NewBn();
  Check(BN_set_word(e.get(), 65537), "BN_set_word");
  do {
    Check(BN_generate_prime_ex2(p.get(), bits / 2, 0, nullptr, nullptr, nullptr, ctx.get()), "BN_generate_prime_ex2");
    Check(BN_sub(p_minus_1.get(), p.get(), BN_value_one()), "BN_sub");
    Check(BN_mul(n.get(), p.get(), p.get(), ctx.get()), "BN_mul");
  } while (BN_mod_inverse(d.get(), e.get(), p_minus_1.get(), ctx.get()) == nullptr);
  std::string prime = BigEndianBytes(p.get());
  std::string one(1, '\x01');
  // A prime has no inverse modulo itself, so no real coefficient exists here; both CRT exponents
  // and the coefficient are simply the number 1.
  return TestKey{
      BigEndianBytes(n.get()), BigEndianBytes(e.get()), BigEndianBytes(d.get()), {prime, prime}, {one, one}, {one}};
}

std::string LongPrivateExponent(const TestKey& key, int extra_bits) {
  BnCtx ctx(BN_CTX_new());
  Bn phi = NewBn();
  Check(BN_one(phi.get()), "BN_one");
  for (const std::string& magnitude : key.primes) {
    Bn prime = BnFromBytes(magnitude);
    Check(prime != nullptr, "BN_bin2bn");
    Check(BN_sub(prime.get(), prime.get(), BN_value_one()), "BN_sub");
    Check(BN_mul(phi.get(), phi.get(), prime.get(), ctx.get()), "BN_mul");
  }
  Bn d = BnFromBytes(key.d);
  Check(d != nullptr, "BN_bin2bn");
  // Shifting multiplies phi by 2^extra_bits, and adding any multiple of phi leaves d unchanged
  // modulo each prime minus 1. With primes 11 and 5, phi = 40 and d = 27, three extra bits give 27
  // + 320 = 347: 9 bits against the 6 of n = 55.
  Check(BN_lshift(phi.get(), phi.get(), extra_bits), "BN_lshift");
  Check(BN_add(d.get(), d.get(), phi.get()), "BN_add");
  return BigEndianBytes(d.get());
}

TestKey GenerateKeyWithDPlusPhi(int bits) {
  // Magnitudes carry no leading zero byte, so the top byte decides.
  auto bit_length = [](const std::string& magnitude) {
    // Needs a non-empty magnitude; the bytes 01 00 give 8 + 1 = 9.
    return 8 * (magnitude.size() - 1) +
           static_cast<std::size_t>(std::bit_width(static_cast<unsigned char>(magnitude[0])));
  };
  // d + phi(n) passes n only when d is large enough, as in about half of
  // all keys.
  while (true) {
    TestKey key = GenerateTestKey(bits);
    std::string d = LongPrivateExponent(key, 0);
    // With n = 55 and phi = 40, d = 27 gives 67, 7 bits against 6, and is kept; d = 23 gives 63,
    // still 6 bits, and is redrawn.
    if (bit_length(d) > bit_length(key.n)) {
      key.d = std::move(d);
      return key;
    }
  }
}

std::string DerInteger(std::string_view magnitude) {
  std::string out;
  der::AppendUnsignedInteger(out, magnitude);
  return out;
}

std::string DerSmallInteger(long value) {
  std::string content;
  for (int shift = 56; shift >= 0; shift -= 8) content.push_back(static_cast<char>(value >> shift));
  // Drop sign-extension bytes that DER's shortest form leaves out.
  while (content.size() > 1 &&
         ((content[0] == '\0' && (content[1] & 0x80) == 0) || (content[0] == '\xff' && (content[1] & 0x80) != 0))) {
    // 128 shrinks to 00 80, keeping the zero that marks it positive; -128 shrinks to 80, and 0
    // keeps its single byte.
    content.erase(0, 1);
  }
  return der::Element(der::kInteger, content);
}

std::string DerElement(unsigned char tag, const std::vector<std::string>& parts) {
  std::string content;
  for (const std::string& part : parts) content.append(part);
  return der::Element(tag, content);
}

// Needs at least two primes with their exponents and the first coefficient.
std::vector<std::string> KeyFields(const TestKey& key) {
  bool multi = key.primes.size() > 2;
  std::vector<std::string> fields = {DerSmallInteger(multi ? 1 : 0),
                                     DerInteger(key.n),
                                     DerInteger(key.e),
                                     DerInteger(key.d),
                                     DerInteger(key.primes[0]),
                                     DerInteger(key.primes[1]),
                                     DerInteger(key.exponents[0]),
                                     DerInteger(key.exponents[1]),
                                     DerInteger(key.coefficients[0])};
  if (multi) {
    std::vector<std::string> infos;
    for (std::size_t i = 2; i < key.primes.size(); ++i) {
      // The first prime has no coefficient, so that list runs one behind: the third prime, index
      // 2, uses coefficients[1].
      infos.push_back(DerElement(der::kSequence, {DerInteger(key.primes[i]), DerInteger(key.exponents[i]),
                                                  DerInteger(key.coefficients[i - 1])}));
    }
    fields.push_back(DerElement(der::kSequence, infos));
  }
  return fields;
}

std::string EncodeKey(const TestKey& key) { return DerElement(der::kSequence, KeyFields(key)); }

std::string PemText(std::string_view label, std::string_view der) {
  // This writer accepts every write by default, so a failure can only come from WritePem itself.
  RecordingWriter out;
  if (!WritePem(out, label, der)) throw std::runtime_error("WritePem");
  return out.Text();
}

}  // namespace kit::testing
