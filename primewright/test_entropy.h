// Stand-in random sources for the tests of primewright's pieces.
#ifndef PRIMEWRIGHT_TEST_ENTROPY_H_
#define PRIMEWRIGHT_TEST_ENTROPY_H_

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/secure_random.h"

namespace primewright::testing {

// Hands out `script` byte by byte across however many reads, then an
// endless deterministic filler.
class ScriptedEntropy final : public kit::EntropySource {
 public:
  explicit ScriptedEntropy(std::vector<std::uint8_t> script = {}) : script_(std::move(script)) {}

  kit::Result<bool> TryFill(std::span<std::uint8_t> out) override {
    Fill(out);
    return true;
  }
  kit::Status Fill(std::span<std::uint8_t> out) override {
    ++reads;
    for (std::uint8_t& b : out) b = Next();
    return {};
  }

  int reads = 0;

 private:
  std::uint8_t Next() {
    if (position_ < script_.size()) return script_[position_++];
    // splitmix64: any bytes will do past the script, as long as they look random.
    filler_ += 0x9e3779b97f4a7c15;
    std::uint64_t z = filler_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return static_cast<std::uint8_t>(z ^ (z >> 31));
  }

  std::vector<std::uint8_t> script_;
  std::size_t position_ = 0;
  std::uint64_t filler_ = 0;
};

// Gives `good_bytes` bytes of the kernel's randomness, then fails every read
// with `message`.
class FailingEntropy final : public kit::EntropySource {
 public:
  FailingEntropy(std::size_t good_bytes, std::string message)
      : good_bytes_(good_bytes), message_(std::move(message)) {}

  kit::Result<bool> TryFill(std::span<std::uint8_t> out) override {
    if (auto filled = Fill(out); !filled) return kit::Fail(filled.error());
    return true;
  }
  kit::Status Fill(std::span<std::uint8_t> out) override {
    if (out.size() > good_bytes_) return kit::Fail(message_);
    good_bytes_ -= out.size();
    return kernel_.Fill(out);
  }

 private:
  std::size_t good_bytes_;
  std::string message_;
  kit::KernelEntropy kernel_;
};

// The kernel's randomness behind a pool that is not ready at first: the
// first read waits `first_wait`, later ones return at once.
class SlowStartEntropy final : public kit::EntropySource {
 public:
  explicit SlowStartEntropy(std::chrono::milliseconds first_wait) : first_wait_(first_wait) {}

  kit::Result<bool> TryFill(std::span<std::uint8_t> out) override {
    if (!started_) return false;
    if (auto filled = kernel_.Fill(out); !filled) return kit::Fail(filled.error());
    return true;
  }
  kit::Status Fill(std::span<std::uint8_t> out) override {
    if (!started_) std::this_thread::sleep_for(first_wait_);
    started_ = true;
    return kernel_.Fill(out);
  }

 private:
  std::chrono::milliseconds first_wait_;
  bool started_ = false;
  kit::KernelEntropy kernel_;
};

}  // namespace primewright::testing

#endif  // PRIMEWRIGHT_TEST_ENTROPY_H_
