// SPDX-License-Identifier: Apache-2.0
#include "sealwright/serial_number.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/testing/fake_entropy.h"

namespace sealwright {
namespace {

using kit::testing::AfterScript;
using kit::testing::ScriptedEntropy;

// The draws as a source gives them: eight big-endian bytes each.
std::vector<std::uint8_t> Draws(const std::vector<std::uint64_t>& draws) {
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t v : draws) {
    // Highest byte first, to match DrawSerial's big-endian read: 0x5 becomes seven zero bytes,
    // then 5. The shift must be signed, or the loop would never end.
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return bytes;
}

struct DrawCase {
  std::vector<std::uint64_t> draws;
  std::uint64_t serial;
  int reads;
};

TEST(DrawSerialTest, ClearsTheTopBitAndRedrawsOnlyOnTheBound) {
  // The third row masks to the bound less one, the largest serial allowed. In the last, the first
  // two draws both mask to the bound, and the third masks to 1.
  const DrawCase cases[] = {
      {{0x0123456789abcdef}, 0x0123456789abcdef, 1},
      {{0x8000000000000000}, 0, 1},
      {{0xfffffffffffffffe}, 0x7ffffffffffffffe, 1},
      {{0x7fffffffffffffff, 0x5}, 5, 2},
      {{0xffffffffffffffff, 0x7fffffffffffffff, 0x8000000000000001}, 1, 3},
  };
  for (const DrawCase& c : cases) {
    // A fresh source for each row, failing once its draws run out, so one redraw too many fails
    // the row.
    ScriptedEntropy entropy(Draws(c.draws), AfterScript::kFail);
    kit::SecureRandom random(entropy);
    auto serial = DrawSerial(random);
    ASSERT_TRUE(serial) << serial.error().message;
    EXPECT_EQ(*serial, c.serial);
    EXPECT_EQ(entropy.reads, c.reads);
  }
}

TEST(DrawSerialTest, PassesTheSourcesErrorOn) {
  // The redraw finds the source failing.
  ScriptedEntropy entropy(Draws({0x7fffffffffffffff}), AfterScript::kFail);
  kit::SecureRandom random(entropy);
  auto serial = DrawSerial(random);
  // Stops here on success, when there is no error to read below.
  ASSERT_FALSE(serial);
  EXPECT_EQ(serial.error().message, "getrandom: Function not implemented");
}

}  // namespace
}  // namespace sealwright
