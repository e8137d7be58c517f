// SPDX-License-Identifier: Apache-2.0
#include "sealwright/certificate.h"

#include "common/der.h"
#include "sealwright/certificate_time.h"
#include "sealwright/distinguished_name.h"
#include "sealwright/rsa_signer.h"

namespace sealwright {
namespace {

namespace der = kit::der;
using namespace std::string_view_literals;

// [0] EXPLICIT INTEGER 2: version 3.
constexpr std::string_view kVersion3 = "\xa0\x03\x02\x01\x02"sv;

// AlgorithmIdentifier sha256WithRSAEncryption with NULL parameters.
constexpr std::string_view kSha256WithRsa = "\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b\x05\x00"sv;

// AlgorithmIdentifier rsaEncryption with NULL parameters.
constexpr std::string_view kRsaEncryption = "\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00"sv;

// [3] EXPLICIT Extensions: keyUsage (critical; digitalSignature,
// keyEncipherment, keyCertSign) and basicConstraints (critical; an empty
// SEQUENCE, so not a certificate authority and no path length limit).
constexpr std::string_view kExtensions =
    "\xa3\x20\x30\x1e"
    "\x30\x0e\x06\x03\x55\x1d\x0f\x01\x01\xff\x04\x04\x03\x02\x02\xa4"
    "\x30\x0c\x06\x03\x55\x1d\x13\x01\x01\xff\x04\x02\x30\x00"sv;

std::string SerialMagnitude(std::uint64_t serial) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(serial >> (56 - 8 * i));
  return bytes;
}

std::string Wrap(std::uint8_t tag, std::string_view content) { return der::Element(tag, content); }

std::string EncodeSubjectPublicKeyInfo(std::string_view modulus, std::string_view public_exponent) {
  std::string rsa_public_key;
  der::AppendUnsignedInteger(rsa_public_key, modulus);
  der::AppendUnsignedInteger(rsa_public_key, public_exponent);
  // The BIT STRING's first content byte counts unused bits: none here.
  std::string bits(1, '\0');
  bits.append(Wrap(der::kSequence, rsa_public_key));
  std::string info(kRsaEncryption);
  info.append(Wrap(der::kBitString, bits));
  return Wrap(der::kSequence, info);
}

kit::Result<std::string> EncodeValidity(const CertificateTemplate& cert_template) {
  auto not_before = EncodeCertificateTime(cert_template.not_before);
  if (!not_before) return kit::Fail(not_before.error());
  auto not_after = EncodeCertificateTime(cert_template.not_after);
  if (!not_after) return kit::Fail(not_after.error());
  not_before->append(*not_after);
  return Wrap(der::kSequence, *not_before);
}

}  // namespace

CertificateTemplate MakeTemplate(std::uint64_t serial, Clock& clock, std::string common_name) {
  std::chrono::sys_seconds now = clock.Now();
  return CertificateTemplate{serial, now - gracePeriod, now + validityPeriod, std::move(common_name)};
}

kit::Result<std::string> BuildTbsCertificate(const CertificateTemplate& cert_template, std::string_view modulus,
                                             std::string_view public_exponent) {
  // The certificate is its own issuer, so the issuer is the subject's bytes.
  auto name = EncodeCommonNameOnlyName(cert_template.common_name);
  if (!name) return kit::Fail(name.error());
  auto validity = EncodeValidity(cert_template);
  if (!validity) return kit::Fail(validity.error());

  std::string content(kVersion3);
  der::AppendUnsignedInteger(content, SerialMagnitude(cert_template.serial));
  content.append(kSha256WithRsa);
  content.append(*name);
  content.append(*validity);
  content.append(*name);
  content.append(EncodeSubjectPublicKeyInfo(modulus, public_exponent));
  content.append(kExtensions);
  return Wrap(der::kSequence, content);
}

kit::Result<std::string> BuildCertificate(const CertificateTemplate& cert_template, const RsaPrivateKey& key) {
  auto tbs = BuildTbsCertificate(cert_template, key.modulus, key.public_exponent);
  if (!tbs) return kit::Fail(tbs.error());
  auto signature = SignSha256(key, *tbs);
  if (!signature) return kit::Fail(signature.error());
  // A key that passes every arithmetic check can still fail to work as RSA
  // (composite "primes"); its signature would not verify anywhere.
  if (auto verified = VerifySha256(key.modulus, key.public_exponent, *tbs, *signature); !verified) {
    return kit::Fail(verified.error());
  }
  std::string content = std::move(*tbs);
  content.append(kSha256WithRsa);
  signature->insert(0, 1, '\0');  // no unused bits
  content.append(Wrap(der::kBitString, *signature));
  return Wrap(der::kSequence, content);
}

}  // namespace sealwright
