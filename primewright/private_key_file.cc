// SPDX-License-Identifier: Apache-2.0
#include "primewright/private_key_file.h"

#include <array>

#include "common/der.h"
#include "common/pem.h"
#include "common/wipe.h"

namespace primewright {

std::string EncodeRsaPrivateKey(const RsaKey& key) {
  const BIGNUM* parts[] = {key.n.get(), key.e.get(),  key.d.get(),  key.p.get(),
                           key.q.get(), key.dp.get(), key.dq.get(), key.qinv.get()};
  // Big-endian magnitudes of the nine INTEGERs; the version, 0, is empty.
  std::array<std::string, 1 + std::size(parts)> magnitudes;
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    std::string& magnitude = magnitudes[i + 1];
    magnitude.resize(static_cast<std::size_t>(BN_num_bytes(parts[i])));
    BN_bn2bin(parts[i], reinterpret_cast<unsigned char*>(magnitude.data()));
  }
  std::size_t content = 0;
  for (const std::string& magnitude : magnitudes) {
    content += kit::der::ElementSize(kit::der::UnsignedIntegerContentSize(magnitude));
  }
  std::string der;
  der.reserve(kit::der::ElementSize(content));
  kit::der::AppendHeader(der, kit::der::kSequence, content);
  for (std::string& magnitude : magnitudes) {
    kit::der::AppendUnsignedInteger(der, magnitude);
    kit::WipeString(magnitude);
  }
  return der;
}

kit::Status WriteRsaPrivateKeyFile(kit::Writer& out, const RsaKey& key) {
  std::string der = EncodeRsaPrivateKey(key);
  kit::Status written = kit::WritePem(out, kit::kRsaPrivateKeyLabel, der);
  kit::WipeString(der);
  return written;
}

}  // namespace primewright
