// SPDX-License-Identifier: Apache-2.0
#include "common/memory_reserve.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "common/testing/sanitizers.h"

namespace kit {
namespace {

// What the child found, as its exit status: 0 when all held.
enum Finding { kHeld = 0, kNoReserve, kFirstNotThrown, kSecondNotThrown, kNoRoomAfterwards, kHandlerStayed };

// Under a cap on the address space with the heap used up, the first failed
// allocation must still be catchable, and what comes after the catch (an
// error line's worth of strings) must find room; a second failure throws
// as usual instead of calling a handler with nothing left to give. Each
// run is a child of its own: the handler and the cap are the process's.
Finding RunOutOfMemoryOnce() {
  if (!ReserveMemoryForFailure()) return kNoReserve;
  std::vector<void*> held;
  held.reserve(1 << 16);
  // Nothing more may be mapped, and what the heap has left is taken.
  struct rlimit cap;
  getrlimit(RLIMIT_AS, &cap);
  struct rlimit none = {0, cap.rlim_max};
  setrlimit(RLIMIT_AS, &none);
  while (held.size() < held.capacity()) {
    void* block = std::malloc(256);
    if (block == nullptr) break;
    held.push_back(block);
  }
  bool thrown = false;
  try {
    (void)::operator new(1 << 20);
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  if (!thrown) return kFirstNotThrown;
  if (std::get_new_handler() != nullptr) return kHandlerStayed;
  // The reserve is back in the heap: the room an error line needs is there.
  void* after = std::malloc(1024);
  if (after == nullptr) return kNoRoomAfterwards;
  thrown = false;
  try {
    (void)::operator new(1 << 20);
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  return thrown ? kHeld : kSecondNotThrown;
}

TEST(MemoryReserveTest, TheFirstFailureGivesTheReserveBackAndLaterOnesThrow) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator stops the process when memory runs out";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RunOutOfMemoryOnce());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), kHeld);
}

}  // namespace
}  // namespace kit
