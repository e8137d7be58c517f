// SPDX-License-Identifier: Apache-2.0
#include "common/out_of_memory.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

namespace kit {
namespace {

// What the stop was handed, "" for no context; -1 marks the stop's run.
struct Stopped {
  int status = 0;
  std::string context = "not stopped";
};

// A context entered and left in the ordinary way, as a finished step's is.
void EnterAndLeave(std::string_view op, std::string_view path) { OutOfMemoryContext context(op, path); }

template <typename Work>
Stopped RunAndStop(Work work) {
  Stopped stopped;
  stopped.status = RunUntilOutOfMemory(work, [&](std::optional<Error> context) {
    stopped.context = context ? context->message : "";
    return -1;
  });
  return stopped;
}

TEST(RunUntilOutOfMemoryTest, NamesTheInnermostContextTheFailureLeft) {
  Stopped nested = RunAndStop([] {
    OutOfMemoryContext outer("decode", "/etc/admin.yaml");
    OutOfMemoryContext inner("read", "logo.png");
    throw std::bad_alloc();
    return 0;
  });
  EXPECT_EQ(nested.status, -1);
  EXPECT_EQ(nested.context, "read logo.png: Cannot allocate memory");

  Stopped outer_only = RunAndStop([] {
    OutOfMemoryContext outer("decode", "/etc/admin.yaml");
    EnterAndLeave("read", "logo.png");
    throw std::bad_alloc();
    return 0;
  });
  EXPECT_EQ(outer_only.context, "decode /etc/admin.yaml: Cannot allocate memory");

  // A failure caught on its way leaves no name behind for the next one.
  Stopped after_caught = RunAndStop([] {
    try {
      OutOfMemoryContext caught("read", "logo.png");
      throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
      // handled where it arose, as a bounded reader does
    }
    OutOfMemoryContext later("decode", "/etc/admin.yaml");
    throw std::bad_alloc();
    return 0;
  });
  EXPECT_EQ(after_caught.context, "decode /etc/admin.yaml: Cannot allocate memory");
}

// A failure outside every context gets none, even after contexts that were
// left in the ordinary way, or that a failure left but was caught on its
// way and so never reached the stop.
TEST(RunUntilOutOfMemoryTest, AFailureOutsideEveryContextGetsNone) {
  Stopped after_left = RunAndStop([] {
    EnterAndLeave("read", "logo.png");
    throw std::bad_alloc();
    return 0;
  });
  EXPECT_EQ(after_left.context, "");

  Stopped after_caught = RunAndStop([] {
    {
      OutOfMemoryContext outer("decode", "/etc/admin.yaml");
      try {
        OutOfMemoryContext inner("read", "logo.png");
        throw std::bad_alloc();
      } catch (const std::bad_alloc&) {
        // handled where it arose, as a bounded reader does
      }
    }
    throw std::bad_alloc();
    return 0;
  });
  EXPECT_EQ(after_caught.context, "");
}

TEST(RunUntilOutOfMemoryTest, WorkThatEndsReturnsItsOwnStatus) {
  Stopped ok = RunAndStop([] {
    OutOfMemoryContext context("read", "logo.png");
    return 3;
  });
  EXPECT_EQ(ok.status, 3);
  EXPECT_EQ(ok.context, "not stopped");
}

}  // namespace
}  // namespace kit
