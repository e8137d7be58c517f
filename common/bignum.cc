// SPDX-License-Identifier: Apache-2.0
#include "common/bignum.h"

namespace kit {

// Converts big-endian bytes into the number allocated just before, so the digits stay on the
// chosen heap; a failed conversion releases that number.
Bn BnFromBytes(std::span<const std::uint8_t> bytes, BnHeap heap) {
  Bn n(heap == BnHeap::kSecure ? BN_secure_new() : BN_new());
  if (n && BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), n.get()) == nullptr) n.reset();
  return n;
}

Bn BnFromBytes(std::string_view bytes, BnHeap heap) {
  return BnFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), heap);
}

}  // namespace kit
