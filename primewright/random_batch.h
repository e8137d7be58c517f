// SPDX-License-Identifier: Apache-2.0
// Fresh random bytes handed out in small pieces from larger reads.
#ifndef KIT_PRIMEWRIGHT_RANDOM_BATCH_H_
#define KIT_PRIMEWRIGHT_RANDOM_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/secure_random.h"
#include "common/status.h"

namespace primewright {

// Reads `batch_bytes` at a time from a SecureRandom and hands them out in
// order. No byte is handed out twice: each is wiped from the batch as it
// leaves, and what is left is wiped on destruction.
class RandomBatch {
 public:
  static constexpr std::size_t kDefaultBatchBytes = 4096;

  explicit RandomBatch(kit::SecureRandom& random, std::size_t batch_bytes = kDefaultBatchBytes);
  ~RandomBatch();
  RandomBatch(const RandomBatch&) = delete;
  RandomBatch& operator=(const RandomBatch&) = delete;

  // Fills `out` with the next bytes, reading a new batch when needed, or
  // returns the random source's error unchanged.
  kit::Status Take(std::span<std::uint8_t> out);

 private:
  kit::SecureRandom& random_;
  std::vector<std::uint8_t> batch_;
  std::size_t next_;  // first byte of batch_ not yet handed out
};

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_RANDOM_BATCH_H_
