// SPDX-License-Identifier: Apache-2.0
// Reading certificates in tests through libcrypto, field by field, so that
// no check depends on how some release of a tool lays out its text.
#ifndef KIT_SEALWRIGHT_TESTING_X509_H_
#define KIT_SEALWRIGHT_TESTING_X509_H_

#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>

#include "common/testing/run_program.h"

namespace kit::testing {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

// Checks that `run` ended with status 0, printed nothing on standard error
// and exactly one strict CERTIFICATE block on standard output; returns the
// block's DER, or "" after a failure.
std::string ExpectCertificate(const RunResult& run);

// `der` as libcrypto reads it; null, and a test failure, when it cannot.
Certificate ParseCertificate(const std::string& der);

// The RSA modulus of the certificate's public key, big-endian, without
// leading zero bytes.
std::string ModulusOf(X509* cert);

// The DER of the serial number, tag and length included.
std::string SerialOf(X509* cert);

// The DER of a name as it stands in the certificate.
std::string DerOf(const X509_NAME* name);

// Seconds since 1970 of a certificate time.
time_t SecondsOf(const ASN1_TIME* time);

// "UTCTime <text>" or "GeneralizedTime <text>": the encoding chosen and the
// characters written.
std::string TimeText(const ASN1_TIME* time);

}  // namespace kit::testing

#endif  // KIT_SEALWRIGHT_TESTING_X509_H_
