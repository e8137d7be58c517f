// SPDX-License-Identifier: Apache-2.0
#include "primewright/print_new_key.h"

#include <gtest/gtest.h>

#include "common/testing/fake_entropy.h"
#include "common/testing/recording_writer.h"

namespace primewright {
namespace {

using kit::testing::AfterScript;
using kit::testing::FillerBytes;
using kit::testing::RecordingWriter;
using kit::testing::ScriptedEntropy;

TEST(PrintNewKeyTest, AFailingSourceWritesNothingAndHandsItsErrorUp) {
  // A key takes at least three batches of 4096 bytes: two of bases (20
  // rounds each on p and q) and one of candidates.
  ScriptedEntropy source(FillerBytes(10000), AfterScript::kFail, "getrandom: Resource temporarily unavailable");
  kit::SecureRandom random(source);
  RecordingWriter out;
  auto printed = PrintNewKey(random, out);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().message, "getrandom: Resource temporarily unavailable");
  EXPECT_EQ(out.attempts, 0);
}

TEST(PrintNewKeyTest, AFailedWriteIsHandedUp) {
  kit::KernelEntropy kernel;
  kit::SecureRandom random(kernel);
  RecordingWriter out(/*fail_from=*/0);
  auto printed = PrintNewKey(random, out);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().message, "write /dev/stdout: No space left on device");
  EXPECT_EQ(out.attempts, 1);  // the first failure ends the writing
}

}  // namespace
}  // namespace primewright
