// SPDX-License-Identifier: Apache-2.0
// The certificate's serial number.
#ifndef KIT_SEALWRIGHT_SERIAL_NUMBER_H_
#define KIT_SEALWRIGHT_SERIAL_NUMBER_H_

#include <cstdint>

#include "common/secure_random.h"
#include "common/status.h"

namespace sealwright {

// Serials lie in 0 .. kSerialBound - 1.
inline constexpr std::uint64_t kSerialBound = (std::uint64_t{1} << 63) - 1;

// Draws a serial uniformly below kSerialBound: eight random bytes with the
// top bit cleared, read big-endian, drawn again when they give the bound
// itself. Fails with the random source's error.
kit::Result<std::uint64_t> DrawSerial(kit::SecureRandom& random);

}  // namespace sealwright

#endif  // KIT_SEALWRIGHT_SERIAL_NUMBER_H_
