// SPDX-License-Identifier: Apache-2.0
// The operating system's cryptographically secure random source, with the
// one-time warning when the kernel keeps a caller waiting.
#ifndef KIT_COMMON_SECURE_RANDOM_H_
#define KIT_COMMON_SECURE_RANDOM_H_

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "common/status.h"

namespace kit {

// Where random bytes come from. Tests stand in slow or failing sources.
class EntropySource {
 public:
  virtual ~EntropySource() = default;
  // Fills `out` when that needs no waiting and returns true; returns false,
  // with `out` unspecified, when the source would have to block first.
  virtual Result<bool> TryFill(std::span<std::uint8_t> out) = 0;
  // Fills `out`, waiting for as long as the source needs.
  virtual Status Fill(std::span<std::uint8_t> out) = 0;
};

// The kernel's getrandom(2), which blocks only until the kernel's pool has
// been seeded once after boot.
class KernelEntropy final : public EntropySource {
 public:
  Result<bool> TryFill(std::span<std::uint8_t> out) override;
  Status Fill(std::span<std::uint8_t> out) override;
};

// Reads from an EntropySource. If the first read blocks for longer than
// `warn_after`, one warning line goes to `warn_fd` while the read goes on
// waiting; later reads are never watched.
class SecureRandom {
 public:
  static constexpr std::string_view kBlockedWarning =
      "warning: blocked for 60 seconds waiting for random data from the kernel\n";

  explicit SecureRandom(EntropySource& source, int warn_fd = 2,
                        std::chrono::milliseconds warn_after = std::chrono::seconds(60));

  // Fills `out` or returns the source's error.
  Status Read(std::span<std::uint8_t> out);

 private:
  Status FirstRead(std::span<std::uint8_t> out);

  EntropySource& source_;
  int warn_fd_;
  std::chrono::milliseconds warn_after_;
  bool first_read_done_ = false;
};

}  // namespace kit

#endif  // KIT_COMMON_SECURE_RANDOM_H_
