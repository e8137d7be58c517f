// SPDX-License-Identifier: Apache-2.0
#include "primewright/random_batch.h"

#include <gtest/gtest.h>

#include <numeric>

#include "common/testing/fake_entropy.h"

namespace primewright {
namespace {

using kit::testing::AfterScript;
using kit::testing::FillerBytes;
using kit::testing::ScriptedEntropy;

TEST(RandomBatchTest, HandsOutTheSourceBytesInOrderAndNeverTwice) {
  std::vector<std::uint8_t> script(256);
  std::iota(script.begin(), script.end(), 0);
  ScriptedEntropy source(script, AfterScript::kPad);
  kit::SecureRandom random(source);
  RandomBatch batch(random, 64);
  std::vector<std::uint8_t> taken;
  // Pieces smaller than, across and larger than a batch.
  for (std::size_t size : {10, 60, 130, 1}) {
    std::vector<std::uint8_t> piece(size);
    ASSERT_TRUE(batch.Take(piece));
    taken.insert(taken.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(taken, std::vector<std::uint8_t>(script.begin(), script.begin() + 201));
  EXPECT_EQ(source.reads, 4);  // 201 bytes in batches of 64
}

TEST(RandomBatchTest, PassesTheSourceErrorOnUnchanged) {
  ScriptedEntropy source(FillerBytes(128), AfterScript::kFail, "getrandom: Function not implemented");
  kit::SecureRandom random(source);
  RandomBatch batch(random, 64);
  std::uint8_t piece[64];
  ASSERT_TRUE(batch.Take(piece));
  ASSERT_TRUE(batch.Take(piece));
  auto failed = batch.Take(std::span(piece, 1));  // a third batch is beyond the good bytes
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "getrandom: Function not implemented");
}

}  // namespace
}  // namespace primewright
