#include "primewright/print_new_key.h"

#include <gtest/gtest.h>

#include "primewright/test_entropy.h"

namespace primewright {
namespace {

class RecordingWriter final : public kit::Writer {
 public:
  explicit RecordingWriter(bool fail) : fail_(fail) {}
  kit::Status Write(std::string_view) override {
    ++writes;
    if (fail_) return kit::Fail("write /dev/stdout: No space left on device");
    return {};
  }
  int writes = 0;

 private:
  bool fail_;
};

TEST(PrintNewKeyTest, AFailingSourceWritesNothingAndHandsItsErrorUp) {
  // A key takes at least three batches of 4096 bytes: two of bases (20
  // rounds each on p and q) and one of candidates.
  testing::FailingEntropy source(10000, "getrandom: Resource temporarily unavailable");
  kit::SecureRandom random(source);
  RecordingWriter out(false);
  auto printed = PrintNewKey(random, out);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().message, "getrandom: Resource temporarily unavailable");
  EXPECT_EQ(out.writes, 0);
}

TEST(PrintNewKeyTest, AFailedWriteIsHandedUp) {
  kit::KernelEntropy kernel;
  kit::SecureRandom random(kernel);
  RecordingWriter out(true);
  auto printed = PrintNewKey(random, out);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().message, "write /dev/stdout: No space left on device");
  EXPECT_EQ(out.writes, 1);  // the first failure ends the writing
}

}  // namespace
}  // namespace primewright
