// SPDX-License-Identifier: Apache-2.0
#include "common/secure_random.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/testing/fake_entropy.h"

namespace kit {
namespace {

using namespace std::chrono_literals;
using testing::AfterScript;
using testing::ScriptedEntropy;
using testing::SlowEntropy;

// Bytes that show whether what the source gave reached the caller.
std::vector<std::uint8_t> Marked(std::size_t count) { return std::vector<std::uint8_t>(count, 0x5a); }

// Captures what the watchdog writes.
class WarningPipe {
 public:
  WarningPipe() {
    if (pipe2(fds_, O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  }
  ~WarningPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int write_end() const { return fds_[1]; }
  std::string Drain() {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2];
};

TEST(SecureRandomTest, WarnsOnceWhenTheFirstReadBlocksTooLong) {
  ScriptedEntropy bytes(Marked(32), AfterScript::kFail);
  SlowEntropy source(bytes, 300ms, 300ms);
  WarningPipe warnings;
  SecureRandom random(source, warnings.write_end(), 50ms);
  std::uint8_t buf[16] = {};
  ASSERT_TRUE(random.Read(buf));
  EXPECT_EQ(buf[15], 0x5a);
  EXPECT_EQ(warnings.Drain(), SecureRandom::kBlockedWarning);
  // Later reads are not watched, however long they take.
  ASSERT_TRUE(random.Read(buf));
  EXPECT_EQ(warnings.Drain(), "");
  EXPECT_EQ(bytes.reads, 2);
}

TEST(SecureRandomTest, NoWarningWhenTheReadReturnsInTime) {
  ScriptedEntropy bytes(Marked(4), AfterScript::kFail);
  SlowEntropy source(bytes, 10ms);
  WarningPipe warnings;
  SecureRandom random(source, warnings.write_end(), 2000ms);
  std::uint8_t buf[4];
  ASSERT_TRUE(random.Read(buf));
  EXPECT_EQ(warnings.Drain(), "");
}

TEST(SecureRandomTest, HandsOnTheSourceError) {
  ScriptedEntropy source({}, AfterScript::kFail, "getrandom: Function not implemented");
  SecureRandom random(source);
  std::uint8_t buf[4];
  auto read = random.Read(buf);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "getrandom: Function not implemented");
}

TEST(SecureRandomTest, KernelSourceFillsLargeReadsCompletely) {
  KernelEntropy kernel;
  SecureRandom random(kernel);
  std::vector<std::uint8_t> a(100000, 0), b(100000, 0);
  ASSERT_TRUE(random.Read(a));
  ASSERT_TRUE(random.Read(b));
  EXPECT_NE(a, b);
  // A filled buffer of this size has every byte value somewhere.
  std::vector<bool> seen(256);
  for (auto v : a) seen[v] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

}  // namespace
}  // namespace kit
