// SPDX-License-Identifier: Apache-2.0
// The self-signed certificate: its template, its DER encoding and its
// signature.
#ifndef KIT_SEALWRIGHT_CERTIFICATE_H_
#define KIT_SEALWRIGHT_CERTIFICATE_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"
#include "sealwright/clock.h"
#include "sealwright/rsa_private_key.h"

namespace sealwright {

// A certificate is valid from a little before it was made, so that hosts
// whose clocks run slightly behind accept it at once ...
inline constexpr std::chrono::seconds gracePeriod = std::chrono::minutes(5);
// ... for 1825 days of 24 hours, not five calendar years.
inline constexpr std::chrono::seconds validityPeriod = std::chrono::hours(43800);

// The request the builder works from. The certificate's subject and issuer
// both name `common_name` alone.
struct CertificateTemplate {
  std::uint64_t serial = 0;
  std::chrono::sys_seconds not_before;
  std::chrono::sys_seconds not_after;
  std::string common_name;
};

// The template for a certificate made now: `clock` is read once, and the
// certificate is valid from that reading - gracePeriod until that reading +
// validityPeriod.
CertificateTemplate MakeTemplate(std::uint64_t serial, Clock& clock, std::string common_name);

// The DER tbsCertificate of a version 3 certificate for the RSA public key
// (`modulus`, `public_exponent`, big-endian magnitudes), signed with
// sha256WithRSAEncryption, issuer equal to subject, and exactly two critical
// extensions: key usage (digitalSignature, keyEncipherment, keyCertSign) and
// basic constraints of an end entity. Fails when the common name is not
// valid UTF-8 or a time lies outside the years 0 to 9999.
kit::Result<std::string> BuildTbsCertificate(const CertificateTemplate& cert_template, std::string_view modulus,
                                             std::string_view public_exponent);

// The DER Certificate: the tbsCertificate for `key`'s public half, signed
// with `key` and checked against the public half before it is returned.
// Fails with the builder's or the signer's error.
kit::Result<std::string> BuildCertificate(const CertificateTemplate& cert_template, const RsaPrivateKey& key);

}  // namespace sealwright

#endif  // KIT_SEALWRIGHT_CERTIFICATE_H_
