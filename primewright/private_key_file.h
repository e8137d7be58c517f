// SPDX-License-Identifier: Apache-2.0
// The RSA private key file: the PKCS #1 RSAPrivateKey structure in DER,
// carried in a PEM block labelled kit::kRsaPrivateKeyLabel.
#ifndef KIT_PRIMEWRIGHT_PRIVATE_KEY_FILE_H_
#define KIT_PRIMEWRIGHT_PRIVATE_KEY_FILE_H_

#include <string>

#include "common/output.h"
#include "common/secret.h"
#include "common/status.h"
#include "primewright/key_generator.h"

namespace primewright {

// The DER encoding of `key` as a two-prime RSAPrivateKey: a SEQUENCE of the
// INTEGERs version (0), n, e, d, p, q, dp, dq and qinv, each in its
// shortest form, without otherPrimeInfos. The result is allocated once, at
// its final size, so no stray copy of it is left behind, and wipes itself.
kit::SecretString EncodeRsaPrivateKey(const RsaKey& key);

// Writes `key` to `out` as an RSA private key file in the strict text form
// (no headers, lines of 64 characters) and wipes the DER it made. Returns
// the first write failure.
kit::Status WriteRsaPrivateKeyFile(kit::Writer& out, const RsaKey& key);

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_PRIVATE_KEY_FILE_H_
