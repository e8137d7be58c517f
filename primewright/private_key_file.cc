// SPDX-License-Identifier: Apache-2.0
#include "primewright/private_key_file.h"

#include <array>

#include "common/der.h"
#include "common/pem.h"

namespace primewright {

kit::SecretString EncodeRsaPrivateKey(const RsaKey& key) {
  const BIGNUM* parts[] = {key.n.get(), key.e.get(),  key.d.get(),  key.p.get(),
                           key.q.get(), key.dp.get(), key.dq.get(), key.qinv.get()};
  // Big-endian magnitudes of the nine INTEGERs; the version, 0, is empty.
  std::array<kit::SecretString, 1 + std::size(parts)> magnitudes;
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    kit::SecretString& magnitude = magnitudes[i + 1];
    magnitude.resize(static_cast<std::size_t>(BN_num_bytes(parts[i])));
    BN_bn2bin(parts[i], reinterpret_cast<unsigned char*>(magnitude.data()));
  }
  std::size_t content = 0;
  for (const kit::SecretString& magnitude : magnitudes) {
    content += kit::der::ElementSize(kit::der::UnsignedIntegerContentSize(magnitude.view()));
  }
  kit::SecretString der;
  der.reserve(kit::der::ElementSize(content));
  kit::der::AppendHeader(der, kit::der::kSequence, content);
  for (const kit::SecretString& magnitude : magnitudes) {
    kit::der::AppendUnsignedInteger(der, magnitude.view());
  }
  return der;
}

kit::Status WriteRsaPrivateKeyFile(kit::Writer& out, const RsaKey& key) {
  return kit::WritePem(out, kit::kRsaPrivateKeyLabel, EncodeRsaPrivateKey(key).view());
}

}  // namespace primewright
