// SPDX-License-Identifier: Apache-2.0
#include "common/wipe.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kit {
namespace {

// Four mapped pages with the lowest one taken away again, so that a gap
// lies below the other three, as below a stack.
class MappedBytesBelowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* area = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    base_ = static_cast<unsigned char*>(area);
    ASSERT_EQ(munmap(base_, page_), 0);
  }
  void TearDown() override { munmap(base_ + page_, 3 * page_); }

  const std::size_t page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  unsigned char* base_ = nullptr;
};

TEST_F(MappedBytesBelowTest, CountsDownToTheGapOrTheBound) {
  struct Case {
    const char* name;
    std::size_t offset;   // of the address, from the start of the area
    std::size_t at_most;  // the bound asked for
    std::size_t want;
  };
  const std::size_t p = page_;
  const Case cases[] = {
      {"from the top, the gap stops it", 4 * p - 1, 64 * p, 3 * p - 1},
      {"the bound stops it", 4 * p - 1, p + 5, p + 5},
      {"the bound ends on the gap", 4 * p - 1, 3 * p - 1, 3 * p - 1},
      {"mid-page, down to the gap", 2 * p + 100, 64 * p, p + 100},
      {"the gap right below the address's page", p + 100, 64 * p, 100},
      {"no bytes asked for", 3 * p, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MappedBytesBelow(base_ + c.offset, c.at_most), c.want) << c.name;
  }
}

// An address near zero has nothing below it to ask about.
TEST(MappedBytesBelowLowAddressTest, StopsAtAddressZero) {
  EXPECT_EQ(MappedBytesBelow(reinterpret_cast<const void*>(std::uintptr_t{10}), 1 << 20), 10u);
}

}  // namespace
}  // namespace kit
