#include "sealwright/certificate.h"

#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "common/der.h"
#include "sealwright/testing/test_keys.h"

namespace sealwright {
namespace {

using namespace std::chrono;
using namespace std::string_view_literals;
using testing::FromHex;
using testing::Hex;
using testing::TestKey;

sys_seconds At(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

// 2024-05-06 07:08:09.5 UTC
system_clock::time_point FirstExampleReading() {
  return system_clock::time_point(At(2024, 5, 6, 7, 8, 9).time_since_epoch() + milliseconds(500));
}

const std::string kExtensions =
    "a3 20 30 1e 30 0e 06 03 55 1d 0f 01 01 ff 04 04 03 02 02 a4 30 0c 06 03 55 1d 13 01 01 ff 04 02 30 00";

TEST(MakeTemplateTest, StartsFiveMinutesEarlyAndRunsFor43800HoursInWholeSeconds) {
  const std::pair<system_clock::time_point, std::pair<sys_seconds, sys_seconds>> cases[] = {
      {FirstExampleReading(), {At(2024, 5, 6, 7, 3, 9), At(2029, 5, 5, 7, 8, 9)}},
      {system_clock::time_point(At(2046, 3, 1, 12, 0, 0)), {At(2046, 3, 1, 11, 55, 0), At(2051, 2, 28, 12, 0, 0)}},
      {system_clock::time_point(At(2045, 1, 2, 0, 0, 0)), {At(2045, 1, 1, 23, 55, 0), At(2050, 1, 1, 0, 0, 0)}},
      // Before the epoch the dropped fraction still moves the time back.
      {system_clock::time_point(At(1969, 12, 31, 23, 59, 59).time_since_epoch() + milliseconds(250)),
       {At(1969, 12, 31, 23, 54, 59), At(1974, 12, 30, 23, 59, 59)}},
  };
  for (const auto& [now, expected] : cases) {
    CertificateTemplate t = MakeTemplate(7, now, "Signer");
    EXPECT_EQ(t.not_before, expected.first);
    EXPECT_EQ(t.not_after, expected.second);
    EXPECT_EQ(t.not_after - t.not_before, seconds(157680300));
    EXPECT_EQ(t.serial, 7u);
    EXPECT_EQ(t.common_name, "Signer");
  }
}

TEST(BuildTbsCertificateTest, WritesEveryFieldExactly) {
  // A toy public key keeps the expected bytes short; the builder does not
  // look at its value.
  auto tbs = BuildTbsCertificate(MakeTemplate(1, FirstExampleReading(), "Signer"), "\xc5", "\x01\x00\x01"sv);
  ASSERT_TRUE(tbs) << tbs.error().message;
  std::string name = "30 11 31 0f 30 0d 06 03 55 04 03 13 06 53 69 67 6e 65 72";
  std::string expected = "30 81 9e"
                         "a0 03 02 01 02"                                   // version 3
                         "02 01 01"                                         // serial
                         "30 0d 06 09 2a 86 48 86 f7 0d 01 01 0b 05 00" +   // sha256WithRSAEncryption
                         name +                                             // issuer
                         "30 1e"                                            // validity
                         "17 0d 32 34 30 35 30 36 30 37 30 33 30 39 5a"     // 240506070309Z
                         "17 0d 32 39 30 35 30 35 30 37 30 38 30 39 5a" +   // 290505070809Z
                         name +                                             // subject
                         "30 1d 30 0d 06 09 2a 86 48 86 f7 0d 01 01 01 05 00"  // rsaEncryption
                         "03 0c 00 30 09 02 02 00 c5 02 03 01 00 01" +      // RSAPublicKey
                         kExtensions;
  EXPECT_EQ(Hex(*tbs), Hex(FromHex(expected)));
}

TEST(BuildTbsCertificateTest, WritesTheSerialInItsShortestForm) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "02 01 00"},
      {1, "02 01 01"},
      {0x7f, "02 01 7f"},
      {0x80, "02 02 00 80"},
      {0x100, "02 02 01 00"},
      {0x00ffffffffffffff, "02 08 00 ff ff ff ff ff ff ff"},
      {0x7ffffffffffffffe, "02 08 7f ff ff ff ff ff ff fe"},
  };
  for (const auto& [serial, hex] : cases) {
    auto tbs = BuildTbsCertificate(MakeTemplate(serial, FirstExampleReading(), "Signer"), "\xc5", "\x03");
    ASSERT_TRUE(tbs);
    std::string expected = FromHex(hex + "30 0d");
    // Behind the three header bytes and the five of the version.
    EXPECT_EQ(Hex(tbs->substr(8, expected.size())), Hex(expected)) << serial;
  }
}

TEST(BuildTbsCertificateTest, SwitchesToGeneralizedTimeForNotAfterFrom2050) {
  auto tbs = BuildTbsCertificate(MakeTemplate(1, system_clock::time_point(At(2046, 3, 1, 12, 0, 0)), "Signer"),
                                 "\xc5", "\x03");
  ASSERT_TRUE(tbs);
  std::string validity = kit::der::Element(
      kit::der::kSequence, kit::der::Element(kit::der::kUtcTime, "460301115500Z") +
                               kit::der::Element(kit::der::kGeneralizedTime, "20510228120000Z"));
  EXPECT_NE(tbs->find(validity), std::string::npos) << Hex(*tbs);
}

TEST(BuildTbsCertificateTest, PassesOnNameAndTimeErrors) {
  CertificateTemplate bad_name = MakeTemplate(1, FirstExampleReading(), "caf\xe9");
  CertificateTemplate bad_time{1, At(9999, 6, 1, 0, 0, 0), At(10004, 5, 31, 0, 0, 0), "Signer"};
  const std::pair<CertificateTemplate, std::string> cases[] = {
      {bad_name, "certificate name: common name is not valid UTF-8"},
      {bad_time, "cannot represent time in the year 10004 as a certificate time (years 0 to 9999 only)"},
  };
  for (const auto& [t, message] : cases) {
    auto tbs = BuildTbsCertificate(t, "\xc5", "\x03");
    ASSERT_FALSE(tbs);
    EXPECT_EQ(tbs.error().message, message);
  }
}

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// Parses `der` with OpenSSL and checks what a relying party would.
void ExpectSelfSignedCertificate(const std::string& der, const std::string& tbs, std::size_t modulus_bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_TRUE(cert) << "OpenSSL cannot parse " << Hex(der);
  EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(der.data() + der.size()));
  EXPECT_EQ(X509_get_version(cert.get()), X509_VERSION_3);
  EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(cert.get()), X509_get_subject_name(cert.get())), 0);
  EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(cert.get())), 1);

  // Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue }
  kit::der::Reader outer(der);
  auto content = outer.Expect(kit::der::kSequence, "certificate");
  ASSERT_TRUE(content);
  EXPECT_TRUE(outer.empty());
  std::string tail = FromHex("30 0d 06 09 2a 86 48 86 f7 0d 01 01 0b 05 00");
  kit::der::Reader fields(*content);
  auto first = fields.Next();
  auto algorithm = fields.Next();
  auto signature = fields.Expect(kit::der::kBitString, "signature");
  ASSERT_TRUE(first && algorithm && signature);
  EXPECT_TRUE(fields.empty());
  EXPECT_EQ(content->substr(0, tbs.size()), tbs);
  EXPECT_EQ(Hex(kit::der::Element(algorithm->tag, algorithm->content)), Hex(tail));
  EXPECT_EQ(signature->size(), 1 + modulus_bytes);
  EXPECT_EQ((*signature)[0], '\0');
}

RsaPrivateKey ParsedKey(const std::string& der) {
  auto key = ParseRsaPrivateKey(der);
  EXPECT_TRUE(key) << key.error().message;
  return key ? std::move(*key) : RsaPrivateKey();
}

TEST(BuildCertificateTest, SignsATbsCertificateThatOpenSslAccepts) {
  TestKey two = testing::GenerateTestKey(512);
  std::vector<std::string> bad_crt = testing::KeyFields(two);
  bad_crt[6] = testing::DerSmallInteger(1);
  bad_crt[7] = testing::DerSmallInteger(2);
  bad_crt[8] = testing::DerSmallInteger(3);
  TestKey three = testing::GenerateTestKey(1024, 3);
  const std::pair<const char*, std::string> keys[] = {
      {"512-bit key", testing::EncodeKey(two)},
      {"wrong CRT values in the file", testing::DerElement(kit::der::kSequence, bad_crt)},
      {"three primes", testing::EncodeKey(three)},
  };
  CertificateTemplate t = MakeTemplate(0x1234, system_clock::now(), "signer_1");
  for (const auto& [name, der] : keys) {
    SCOPED_TRACE(name);
    RsaPrivateKey key = ParsedKey(der);
    auto cert = BuildCertificate(t, key);
    ASSERT_TRUE(cert) << cert.error().message;
    auto tbs = BuildTbsCertificate(t, key.modulus, key.public_exponent);
    ASSERT_TRUE(tbs);
    ExpectSelfSignedCertificate(*cert, *tbs, key.modulus.size());
  }
}

TEST(BuildCertificateTest, RefusesKeysThatCannotMakeAWorkingSignature) {
  CertificateTemplate t = MakeTemplate(1, system_clock::now(), "Signer");
  const std::pair<TestKey, std::string> cases[] = {
      {testing::GenerateTestKey(488),
       "RSA signature: message too long for RSA key size (a modulus of 61 bytes, at least 62 needed)"},
      // The key reader's checks all hold for p * p, but RSA does not work
      // modulo a square.
      {testing::GenerateSquareModulusKey(512),
       "RSA signature check: the signature does not verify with the key's public half"},
  };
  for (const auto& [test_key, message] : cases) {
    RsaPrivateKey key = ParsedKey(testing::EncodeKey(test_key));
    auto cert = BuildCertificate(t, key);
    ASSERT_FALSE(cert);
    EXPECT_EQ(cert.error().message, message);
  }
}

}  // namespace
}  // namespace sealwright
