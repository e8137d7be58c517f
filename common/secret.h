// SPDX-License-Identifier: Apache-2.0
// Holders that wipe the secrets they hold however their scope ends: by a
// return, by an error handed up, or by an exception unwinding the stack.
#ifndef KIT_COMMON_SECRET_H_
#define KIT_COMMON_SECRET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/wipe.h"

namespace kit {

// Wipes `secret`, spare capacity included, when the guard goes away. The
// string must outlive the guard.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& secret) : secret_(secret) {}
  ~WipeOnExit() { WipeString(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& secret_;
};

// `bytes`, wiped when the object goes away. Copies are wiped in turn.
template <std::size_t N>
struct SecretBytes {
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes&) = default;
  ~SecretBytes() { WipeMemory(bytes.data(), N); }

  std::array<std::uint8_t, N> bytes{};
};

}  // namespace kit

#endif  // KIT_COMMON_SECRET_H_
