// SPDX-License-Identifier: Apache-2.0
#include "sealwright/testing/x509.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "common/pem.h"
#include "common/testing/hex.h"
#include "common/testing/rsa_keys.h"

namespace kit::testing {

std::string ExpectCertificate(const RunResult& run) {
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto block = kit::FindPemBlock(run.out);
  if (!block) {
    ADD_FAILURE() << "no PEM block in: " << run.out;
    return "";
  }
  EXPECT_EQ(block->label, "CERTIFICATE");
  EXPECT_EQ(run.out, PemText("CERTIFICATE", block->bytes));
  return block->bytes;
}

Certificate ParseCertificate(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  Certificate cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  EXPECT_TRUE(cert) << "OpenSSL cannot parse " << Hex(der);
  return cert;
}

std::string ModulusOf(X509* cert) {
  BIGNUM* n = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(X509_get0_pubkey(cert), "n", &n), 1);
  if (n == nullptr) return "";
  std::string out = BigEndianBytes(n);
  BN_free(n);
  return out;
}

std::string SerialOf(X509* cert) {
  unsigned char* der = nullptr;
  int size = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &der);
  if (size < 0) return "";
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

std::string DerOf(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(X509_NAME_get0_der(name, &der, &size), 1);
  return std::string(reinterpret_cast<const char*>(der), size);
}

time_t SecondsOf(const ASN1_TIME* time) {
  struct tm tm = {};
  EXPECT_EQ(ASN1_TIME_to_tm(time, &tm), 1);
  return timegm(&tm);
}

std::string TimeText(const ASN1_TIME* time) {
  std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                   static_cast<std::size_t>(ASN1_STRING_length(time)));
  return (ASN1_STRING_type(time) == V_ASN1_UTCTIME ? "UTCTime " : "GeneralizedTime ") + text;
}

}  // namespace kit::testing
