// SPDX-License-Identifier: Apache-2.0
#include "sealwright/rsa_signer.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include "common/bignum.h"
#include "common/testing/hex.h"
#include "common/testing/rsa_keys.h"

namespace sealwright {
namespace {

using kit::testing::FromHex;
using kit::testing::Hex;
using kit::testing::TestKey;
using namespace std::string_literals;

// What RSASSA-PKCS1-v1_5 with SHA-256 must sign, written out from the
// standard: 00 01, ff padding, 00, the DigestInfo prefix and the digest.
std::string ExpectedEncodedMessage(std::size_t modulus_bytes, std::string_view message) {
  // EXPECT_EQ is used because ASSERT_EQ returns from the function without a value and so does not
  // compile in one that returns a string; a failed digest is recorded and the helper goes on.
  unsigned char digest[32];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha256(), nullptr), 1);
  std::string tail = FromHex("30 31 30 0d 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20");
  tail.append(reinterpret_cast<const char*>(digest), size);
  std::string encoded = FromHex("00 01");
  // The tail is 19 + 32 = 51 bytes, so a 62-byte modulus gets 62 - 3 - 51 = 8 bytes of ff and a
  // 64-byte one gets 10. The subtraction is unsigned: a modulus under 54 bytes would wrap it to a
  // huge count.
  encoded.append(modulus_bytes - 3 - tail.size(), '\xff');
  encoded.push_back('\0');
  return encoded + tail;
}

// The big-endian bytes of `n`.
std::string Bytes(const BIGNUM* n) {
  // Sized to the number itself, without leading zeros; zero gives an empty string.
  std::string out(static_cast<std::size_t>(BN_num_bytes(n)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// signature^e mod n, as many bytes as the modulus.
std::string OpenWithPublicKey(const TestKey& key, std::string_view signature) {
  // Plain modular arithmetic recovers the whole padded block, so the tests can compare what was
  // signed byte by byte, independently of VerifySha256.
  kit::Bn s = kit::BnFromBytes(signature), e = kit::BnFromBytes(key.e), n = kit::BnFromBytes(key.n);
  kit::Bn m(BN_new());
  kit::BnCtx ctx(BN_CTX_new());
  EXPECT_EQ(BN_mod_exp(m.get(), s.get(), e.get(), n.get(), ctx.get()), 1);
  std::string out(key.n.size(), '\0');
  // Pads with zeros on the left up to the modulus length. The encoded message begins with 00,
  // which BN_bn2bin would drop, leaving the result one byte short.
  BN_bn2binpad(m.get(), reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
  return out;
}

// Leaves coefficient_hint at its default; the test about hints sets it on the result.
RsaPrivateKey ToKey(const TestKey& key) {
  RsaPrivateKey out;
  out.modulus = key.n;
  out.public_exponent = key.e;
  out.private_exponent = key.d;
  out.primes = key.primes;
  return out;
}

// The size counts the whole modulus, not one prime: {496, 2} asks for a modulus of 62 bytes made
// of two primes.
struct KeyShape {
  int bits;
  int primes;
};

TEST(SignSha256Test, MakesTheStandardSignatureForEveryKeyShape) {
  // 496 bits is the smallest whole-byte size with room for the signature.
  const KeyShape shapes[] = {{496, 2}, {512, 2}, {1024, 2}, {768, 3}, {1024, 4}};
  // The s suffix keeps the zero byte and the ff after it in the string; a plain literal would end
  // at the zero. Signing must cover bytes past a NUL, as DER holds them freely.
  std::string message = "tbsCertificate bytes \x00\xff"s;
  for (const KeyShape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.bits) + " bits, " + std::to_string(shape.primes) + " primes");
    TestKey key = kit::testing::GenerateTestKey(shape.bits, shape.primes);
    auto signature = SignSha256(ToKey(key), message);
    ASSERT_TRUE(signature) << signature.error().message;
    ASSERT_EQ(signature->size(), key.n.size());
    // This padding has no random part, so there is exactly one right block for a message and a
    // modulus size.
    EXPECT_EQ(Hex(OpenWithPublicKey(key, *signature)), Hex(ExpectedEncodedMessage(key.n.size(), message)));
    EXPECT_TRUE(VerifySha256(key.n, key.e, message, *signature));
  }
}

TEST(SignSha256Test, SignsCorrectlyWhateverCoefficientTheKeyFileHolds) {
  TestKey key = kit::testing::GenerateTestKey(512);
  // coefficient + p: right modulo p, but not reduced.
  kit::Bn c = kit::BnFromBytes(key.coefficients[0]), p = kit::BnFromBytes(key.primes[0]);
  // BN_add does not reduce, so c becomes coefficient + p.
  ASSERT_EQ(BN_add(c.get(), c.get(), p.get()), 1);
  std::string unreduced = Bytes(c.get());

  std::string message = "message";
  // The hints in turn: none, the right one, a wrong one, the right one unreduced, p itself (zero
  // modulo p), and a number as long as the whole 64-byte modulus. None may change the signature or
  // make signing fail.
  for (const std::string& hint :
       {std::string(), key.coefficients[0], std::string("\x01"), unreduced, key.primes[0], std::string(64, '\xff')}) {
    RsaPrivateKey signing_key = ToKey(key);
    signing_key.coefficient_hint = hint;
    auto signature = SignSha256(signing_key, message);
    ASSERT_TRUE(signature) << Hex(hint) << ": " << signature.error().message;
    EXPECT_EQ(Hex(OpenWithPublicKey(key, *signature)), Hex(ExpectedEncodedMessage(key.n.size(), message))) << Hex(hint);
  }
}

TEST(SignSha256Test, APrivateExponentFarAboveTheModulusMakesTheSameSignature) {
  for (int primes : {2, 3}) {
    TestKey key = kit::testing::GenerateTestKey(768, primes);
    // d + (p1 - 1)(p2 - 1)... * 2^20000 still inverts e modulo every p - 1.
    RsaPrivateKey signing_key = ToKey(key);
    // The exponent comes to roughly 20768 bits, or 2596 bytes, beside a modulus of 96 bytes. Two
    // and three primes are both tried because they sign in different ways.
    signing_key.private_exponent = kit::testing::LongPrivateExponent(key, 20000);
    ASSERT_GT(signing_key.private_exponent.size(), 2500u);

    auto signature = SignSha256(signing_key, "message");
    ASSERT_TRUE(signature) << signature.error().message;
    EXPECT_EQ(Hex(OpenWithPublicKey(key, *signature)), Hex(ExpectedEncodedMessage(key.n.size(), "message")))
        << primes << " primes";
  }
}

TEST(SignSha256Test, RefusesAModulusTooShortForTheDigest) {
  TestKey key = kit::testing::GenerateTestKey(488);
  // 488 / 8 = 61 bytes, which leaves 61 - 51 = 10 for padding, one under the 11 required.
  ASSERT_EQ(key.n.size(), 61u);
  auto signature = SignSha256(ToKey(key), "message");
  ASSERT_FALSE(signature);
  EXPECT_EQ(signature.error().message,
            "RSA signature: message too long for RSA key size (a modulus of 61 bytes, at least 62 needed)");
}

TEST(VerifySha256Test, RefusesAnyChangeToMessageOrSignature) {
  TestKey key = kit::testing::GenerateTestKey(512);
  auto signature = SignSha256(ToKey(key), "message");
  ASSERT_TRUE(signature) << signature.error().message;
  std::string flipped = *signature;
  // Flipping the lowest bit guarantees a different byte, whatever value the random key produced
  // there.
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  const std::pair<std::string, std::string> cases[] = {
      {"messagf", *signature},
      {"message", flipped},
      {"message", signature->substr(1)},
      {"message", ""},
  };
  for (const auto& [message, candidate] : cases) {
    auto verified = VerifySha256(key.n, key.e, message, candidate);
    ASSERT_FALSE(verified) << message << " " << Hex(candidate);
    // Wrong content and wrong length share one message, so a short or empty signature is reported
    // just like a forged one.
    EXPECT_EQ(verified.error().message,
              "RSA signature check: the signature does not verify with the key's public half");
  }
}

}  // namespace
}  // namespace sealwright
