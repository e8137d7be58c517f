// SPDX-License-Identifier: Apache-2.0
#include "common/testing/run_program.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace kit::testing {
namespace {

using std::chrono::steady_clock;

// Whether `pid` is gone, or a zombie about to be reaped.
bool Gone(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  if (!(stat >> pid_field >> name >> state)) return true;
  return state == "Z";
}

// A program that hangs, with a child that holds its output open, stands for
// a program under test stuck in a lock.
TEST(RunProgramTest, KillsARunThatOutlastsItsTimeoutWithEverythingItStarted) {
  // The failure-catching macro takes no local variables.
  static RunOptions options;
  static RunResult run;
  options.timeout = std::chrono::seconds(1);
  auto start = steady_clock::now();
  EXPECT_NONFATAL_FAILURE(run = RunProgram({"/bin/sh", "-c", "sleep 600 & echo $!; wait"}, options),
                          "killed after 1 s: /bin/sh -c");
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.term_signal, SIGKILL);
  ASSERT_FALSE(run.out.empty());
  long child = std::stol(run.out);
  auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (!Gone(child) && steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Gone(child)) << "the background child " << child << " outlived the run";
}

TEST(RunProgramTest, ARunWithinItsTimeoutIsLeftAlone) {
  RunOptions options;
  options.timeout = std::chrono::seconds(60);
  RunResult run = RunProgram({"/bin/sh", "-c", "sleep 1; echo done; exit 3"}, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "done\n");
}

}  // namespace
}  // namespace kit::testing
