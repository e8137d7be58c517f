// Fixed-size byte arrays that wipe themselves.
#ifndef PRIMEWRIGHT_SECRET_BYTES_H_
#define PRIMEWRIGHT_SECRET_BYTES_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/wipe.h"

namespace primewright {

// `bytes`, wiped when the object goes away. Copies are wiped in turn.
template <std::size_t N>
struct SecretBytes {
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes&) = default;
  ~SecretBytes() { kit::WipeMemory(bytes.data(), N); }

  std::array<std::uint8_t, N> bytes{};
};

}  // namespace primewright

#endif  // PRIMEWRIGHT_SECRET_BYTES_H_
