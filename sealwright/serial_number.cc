// SPDX-License-Identifier: Apache-2.0
#include "sealwright/serial_number.h"

#include <array>

namespace sealwright {

kit::Result<std::uint64_t> DrawSerial(kit::SecureRandom& random) {
  while (true) {
    std::array<std::uint8_t, 8> bytes;
    if (auto read = random.Read(bytes); !read) return kit::Fail(read.error());
    bytes[0] &= 0x7f;
    std::uint64_t serial = 0;
    for (std::uint8_t b : bytes) serial = (serial << 8) | b;
    // Masking leaves 2^63 values; dropping the top one keeps the draw
    // uniform over the 2^63 - 1 that are allowed.
    if (serial != kSerialBound) return serial;
  }
}

}  // namespace sealwright
