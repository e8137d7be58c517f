#include "sealwright/serial_number.h"

#include <gtest/gtest.h>

#include <deque>

namespace sealwright {
namespace {

// Hands out scripted draws of eight bytes, or fails once they run out.
class ScriptedEntropy final : public kit::EntropySource {
 public:
  explicit ScriptedEntropy(std::deque<std::uint64_t> draws) : draws_(std::move(draws)) {}

  kit::Result<bool> TryFill(std::span<std::uint8_t> out) override {
    if (auto filled = Fill(out); !filled) return kit::Fail(filled.error());
    return true;
  }
  kit::Status Fill(std::span<std::uint8_t> out) override {
    if (draws_.empty() || out.size() != 8) return kit::Fail("getrandom: Function not implemented");
    std::uint64_t v = draws_.front();
    draws_.pop_front();
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    ++reads;
    return {};
  }
  int reads = 0;

 private:
  std::deque<std::uint64_t> draws_;
};

struct DrawCase {
  std::deque<std::uint64_t> draws;
  std::uint64_t serial;
  int reads;
};

TEST(DrawSerialTest, ClearsTheTopBitAndRedrawsOnlyOnTheBound) {
  const DrawCase cases[] = {
      {{0x0123456789abcdef}, 0x0123456789abcdef, 1},
      {{0x8000000000000000}, 0, 1},
      {{0xfffffffffffffffe}, 0x7ffffffffffffffe, 1},
      {{0x7fffffffffffffff, 0x5}, 5, 2},
      {{0xffffffffffffffff, 0x7fffffffffffffff, 0x8000000000000001}, 1, 3},
  };
  for (const DrawCase& c : cases) {
    ScriptedEntropy entropy(c.draws);
    kit::SecureRandom random(entropy);
    auto serial = DrawSerial(random);
    ASSERT_TRUE(serial) << serial.error().message;
    EXPECT_EQ(*serial, c.serial);
    EXPECT_EQ(entropy.reads, c.reads);
  }
}

TEST(DrawSerialTest, PassesTheSourcesErrorOn) {
  ScriptedEntropy entropy({0x7fffffffffffffff});  // the redraw finds the source failing
  kit::SecureRandom random(entropy);
  auto serial = DrawSerial(random);
  ASSERT_FALSE(serial);
  EXPECT_EQ(serial.error().message, "getrandom: Function not implemented");
}

}  // namespace
}  // namespace sealwright
