// SPDX-License-Identifier: Apache-2.0
// Random sources that tests can steer: bytes they choose, a source that runs
// dry, a pool that keeps the caller waiting.
#ifndef KIT_COMMON_TESTING_FAKE_ENTROPY_H_
#define KIT_COMMON_TESTING_FAKE_ENTROPY_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/secure_random.h"
#include "common/status.h"

namespace kit::testing {

// What a ScriptedEntropy does once its script is used up.
enum class AfterScript {
  kPad,   // goes on without end with FillerBytes
  kFail,  // fails every read that the rest of the script cannot fill whole
};

// `count` bytes that look random and are the same on every call: the bytes
// a ScriptedEntropy pads with after its script.
std::vector<std::uint8_t> FillerBytes(std::size_t count);

// Hands out `script` byte by byte across however many reads, then does what
// `after` says; a refused read fails with `failure` and takes no bytes. Its
// pool is always ready: TryFill fills just as Fill does.
class ScriptedEntropy final : public EntropySource {
 public:
  ScriptedEntropy(std::vector<std::uint8_t> script, AfterScript after,
                  std::string failure = "getrandom: Function not implemented");

  Result<bool> TryFill(std::span<std::uint8_t> out) override;
  Status Fill(std::span<std::uint8_t> out) override;

  // Calls of TryFill and Fill so far, refused ones included.
  int reads = 0;

 private:
  std::vector<std::uint8_t> script_;
  std::size_t position_ = 0;
  AfterScript after_;
  std::string failure_;
  std::uint64_t filler_state_ = 0;
};

// Puts a delay in front of another source, as a kernel pool that is not yet
// seeded would: TryFill always declines, and Fill waits `first_wait` on its
// first call and `later_wait` on each later one before reading `source`.
class SlowEntropy final : public EntropySource {
 public:
  SlowEntropy(EntropySource& source, std::chrono::milliseconds first_wait,
              std::chrono::milliseconds later_wait = std::chrono::milliseconds(0))
      : source_(source), first_wait_(first_wait), later_wait_(later_wait) {}

  Result<bool> TryFill(std::span<std::uint8_t>) override { return false; }
  Status Fill(std::span<std::uint8_t> out) override;

 private:
  EntropySource& source_;
  std::chrono::milliseconds first_wait_;
  std::chrono::milliseconds later_wait_;
  bool waited_once_ = false;
};

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_FAKE_ENTROPY_H_
