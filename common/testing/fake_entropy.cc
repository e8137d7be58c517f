// SPDX-License-Identifier: Apache-2.0
#include "common/testing/fake_entropy.h"

#include <thread>

namespace kit::testing {
namespace {

// splitmix64: any bytes do as filler, as long as they look random, so that
// numbers made of them behave like those made of real randomness.
std::uint8_t NextFillerByte(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return static_cast<std::uint8_t>(z ^ (z >> 31));
}

}  // namespace

std::vector<std::uint8_t> FillerBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::uint64_t state = 0;
  for (std::uint8_t& b : bytes) b = NextFillerByte(state);
  return bytes;
}

ScriptedEntropy::ScriptedEntropy(std::vector<std::uint8_t> script, AfterScript after, std::string failure)
    : script_(std::move(script)), after_(after), failure_(std::move(failure)) {}

Result<bool> ScriptedEntropy::TryFill(std::span<std::uint8_t> out) {
  if (auto filled = Fill(out); !filled) return Fail(filled.error());
  return true;
}

Status ScriptedEntropy::Fill(std::span<std::uint8_t> out) {
  ++reads;
  std::size_t left = script_.size() - position_;
  if (after_ == AfterScript::kFail && out.size() > left) return Fail(failure_);
  for (std::uint8_t& b : out) {
    b = position_ < script_.size() ? script_[position_++] : NextFillerByte(filler_state_);
  }
  return {};
}

Status SlowEntropy::Fill(std::span<std::uint8_t> out) {
  std::this_thread::sleep_for(waited_once_ ? later_wait_ : first_wait_);
  waited_once_ = true;
  return source_.Fill(out);
}

}  // namespace kit::testing
