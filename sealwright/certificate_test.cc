// SPDX-License-Identifier: Apache-2.0
#include "sealwright/certificate.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "common/der.h"
#include "common/testing/hex.h"
#include "common/testing/rsa_keys.h"

namespace sealwright {
namespace {

using namespace std::chrono;
using namespace std::string_view_literals;
using kit::testing::FromHex;
using kit::testing::Hex;
using kit::testing::TestKey;

sys_seconds At(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

// A clock that always reads the same instant and counts its readings.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(sys_seconds reading) : reading_(reading) {}
  sys_seconds Now() override {
    ++readings;
    return reading_;
  }
  int readings = 0;

 private:
  sys_seconds reading_;
};

// 2024-05-06 07:08:09 UTC
FixedClock FirstExampleClock() { return FixedClock(At(2024, 5, 6, 7, 8, 9)); }

const std::string kExtensions =
    "a3 20 30 1e 30 0e 06 03 55 1d 0f 01 01 ff 04 04 03 02 02 a4 30 0c 06 03 55 1d 13 01 01 ff 04 02 30 00";

TEST(MakeTemplateTest, StartsFiveMinutesEarlyAndRunsFor43800HoursFromOneReading) {
  const std::pair<sys_seconds, std::pair<sys_seconds, sys_seconds>> cases[] = {
      {At(2024, 5, 6, 7, 8, 9), {At(2024, 5, 6, 7, 3, 9), At(2029, 5, 5, 7, 8, 9)}},
      {At(2046, 3, 1, 12, 0, 0), {At(2046, 3, 1, 11, 55, 0), At(2051, 2, 28, 12, 0, 0)}},
      {At(1969, 12, 31, 23, 59, 59), {At(1969, 12, 31, 23, 54, 59), At(1974, 12, 30, 23, 59, 59)}},
      // Past the end of a 64-bit count of nanoseconds.
      {At(2262, 4, 12, 0, 0, 0), {At(2262, 4, 11, 23, 55, 0), At(2267, 4, 11, 0, 0, 0)}},
  };
  for (const auto& [reading, expected] : cases) {
    FixedClock clock(reading);
    CertificateTemplate t = MakeTemplate(7, clock, "Signer");
    EXPECT_EQ(clock.readings, 1);
    EXPECT_EQ(t.not_before, expected.first);
    EXPECT_EQ(t.not_after, expected.second);
    EXPECT_EQ(t.not_after - t.not_before, seconds(157680300));
    EXPECT_EQ(t.serial, 7u);
    EXPECT_EQ(t.common_name, "Signer");
  }
}

TEST(KernelClockTest, ReadsTheWallClockInWholeSeconds) {
  KernelClock clock;
  sys_seconds before = floor<seconds>(system_clock::now());
  sys_seconds reading = clock.Now();
  sys_seconds after = floor<seconds>(system_clock::now());
  EXPECT_LE(before, reading);
  EXPECT_LE(reading, after);
}

struct ValidityCase {
  sys_seconds reading;
  std::uint8_t not_before_tag;
  const char* not_before;
  std::uint8_t not_after_tag;
  const char* not_after;
};

TEST(BuildTbsCertificateTest, WritesTheValidityOfEveryReadingUpTo9999UnderTheTimeRule) {
  using kit::der::kGeneralizedTime;
  using kit::der::kUtcTime;
  const ValidityCase cases[] = {
      {At(2024, 5, 6, 7, 8, 9), kUtcTime, "240506070309Z", kUtcTime, "290505070809Z"},
      {At(2046, 3, 1, 12, 0, 0), kUtcTime, "460301115500Z", kGeneralizedTime, "20510228120000Z"},
      // notAfter leaves the two-digit years first, then notBefore.
      {At(2045, 1, 1, 23, 59, 59), kUtcTime, "450101235459Z", kUtcTime, "491231235959Z"},
      {At(2045, 1, 2, 0, 0, 0), kUtcTime, "450101235500Z", kGeneralizedTime, "20500101000000Z"},
      {At(2050, 1, 1, 0, 4, 59), kUtcTime, "491231235959Z", kGeneralizedTime, "20541231000459Z"},
      {At(2050, 1, 1, 0, 5, 0), kGeneralizedTime, "20500101000000Z", kGeneralizedTime, "20541231000500Z"},
      {At(1969, 12, 31, 23, 59, 59), kUtcTime, "691231235459Z", kUtcTime, "741230235959Z"},
      // A clock counting nanoseconds in 64 bits ends the day before.
      {At(2262, 4, 12, 0, 0, 0), kGeneralizedTime, "22620411235500Z", kGeneralizedTime, "22670411000000Z"},
      {At(2300, 1, 1, 0, 0, 0), kGeneralizedTime, "22991231235500Z", kGeneralizedTime, "23041231000000Z"},
      // The last reading whose notAfter still has four digits.
      {At(9995, 1, 1, 23, 59, 59), kGeneralizedTime, "99950101235459Z", kGeneralizedTime, "99991231235959Z"},
  };
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.not_before);
    FixedClock clock(c.reading);
    auto tbs = BuildTbsCertificate(MakeTemplate(1, clock, "Signer"), "\xc5", "\x03");
    ASSERT_TRUE(tbs) << tbs.error().message;
    std::string validity = kit::der::Element(kit::der::kSequence, kit::der::Element(c.not_before_tag, c.not_before) +
                                                                      kit::der::Element(c.not_after_tag, c.not_after));
    EXPECT_NE(tbs->find(validity), std::string::npos) << Hex(*tbs);
  }
}

TEST(BuildTbsCertificateTest, RefusesReadingsWhoseNotAfterPassesTheYear9999) {
  const std::pair<sys_seconds, int> cases[] = {
      {At(9995, 1, 2, 0, 0, 0), 10000},
      {At(9999, 12, 31, 23, 54, 59), 10004},
  };
  for (const auto& [reading, year] : cases) {
    FixedClock clock(reading);
    auto tbs = BuildTbsCertificate(MakeTemplate(1, clock, "Signer"), "\xc5", "\x03");
    ASSERT_FALSE(tbs);
    EXPECT_EQ(tbs.error().message, "cannot represent time in the year " + std::to_string(year) +
                                       " as a certificate time (years 0 to 9999 only)");
  }
}

TEST(BuildTbsCertificateTest, WritesEveryFieldExactly) {
  // A toy public key keeps the expected bytes short; the builder does not
  // look at its value.
  FixedClock clock = FirstExampleClock();
  auto tbs = BuildTbsCertificate(MakeTemplate(1, clock, "Signer"), "\xc5", "\x01\x00\x01"sv);
  ASSERT_TRUE(tbs) << tbs.error().message;
  std::string name = "30 11 31 0f 30 0d 06 03 55 04 03 13 06 53 69 67 6e 65 72";
  std::string expected =
      "30 81 9e"
      "a0 03 02 01 02"                                      // version 3
      "02 01 01"                                            // serial
      "30 0d 06 09 2a 86 48 86 f7 0d 01 01 0b 05 00" +      // sha256WithRSAEncryption
      name +                                                // issuer
      "30 1e"                                               // validity
      "17 0d 32 34 30 35 30 36 30 37 30 33 30 39 5a"        // 240506070309Z
      "17 0d 32 39 30 35 30 35 30 37 30 38 30 39 5a" +      // 290505070809Z
      name +                                                // subject
      "30 1d 30 0d 06 09 2a 86 48 86 f7 0d 01 01 01 05 00"  // rsaEncryption
      "03 0c 00 30 09 02 02 00 c5 02 03 01 00 01" +         // RSAPublicKey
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
  FixedClock clock = FirstExampleClock();
  for (const auto& [serial, hex] : cases) {
    auto tbs = BuildTbsCertificate(MakeTemplate(serial, clock, "Signer"), "\xc5", "\x03");
    ASSERT_TRUE(tbs);
    std::string expected = FromHex(hex + "30 0d");
    // Behind the three header bytes and the five of the version.
    EXPECT_EQ(Hex(tbs->substr(8, expected.size())), Hex(expected)) << serial;
  }
}

TEST(BuildTbsCertificateTest, PassesOnNameAndTimeErrors) {
  FixedClock clock = FirstExampleClock();
  CertificateTemplate bad_name = MakeTemplate(1, clock, "caf\xe9");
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
  TestKey two = kit::testing::GenerateTestKey(512);
  std::vector<std::string> bad_crt = kit::testing::KeyFields(two);
  bad_crt[6] = kit::testing::DerSmallInteger(1);
  bad_crt[7] = kit::testing::DerSmallInteger(2);
  bad_crt[8] = kit::testing::DerSmallInteger(3);
  TestKey three = kit::testing::GenerateTestKey(1024, 3);
  TestKey sixteen = kit::testing::GenerateTestKey(1024, 16);
  const std::pair<const char*, std::string> keys[] = {
      {"512-bit key", kit::testing::EncodeKey(two)},
      {"wrong CRT values in the file", kit::testing::DerElement(kit::der::kSequence, bad_crt)},
      {"three primes", kit::testing::EncodeKey(three)},
      {"sixteen primes, the most taken", kit::testing::EncodeKey(sixteen)},
  };
  KernelClock clock;
  CertificateTemplate t = MakeTemplate(0x1234, clock, "signer_1");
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
  KernelClock clock;
  CertificateTemplate t = MakeTemplate(1, clock, "Signer");
  const std::pair<TestKey, std::string> cases[] = {
      {kit::testing::GenerateTestKey(488),
       "RSA signature: message too long for RSA key size (a modulus of 61 bytes, at least 62 needed)"},
      // The key reader's checks all hold for p * p, but RSA does not work
      // modulo a square.
      {kit::testing::GenerateSquareModulusKey(512),
       "RSA signature check: the signature does not verify with the key's public half"},
  };
  for (const auto& [test_key, message] : cases) {
    RsaPrivateKey key = ParsedKey(kit::testing::EncodeKey(test_key));
    auto cert = BuildCertificate(t, key);
    ASSERT_FALSE(cert);
    EXPECT_EQ(cert.error().message, message);
  }
}

}  // namespace
}  // namespace sealwright
