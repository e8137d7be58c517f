// SPDX-License-Identifier: Apache-2.0
#include "common/testing/limit_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace kit::testing {

void ExpectEveryFailedWriteIsAFatalStop(const std::vector<std::string>& argv, TempDir& dir) {
  struct Case {
    std::string stdout_path;
    long file_size_limit;  // in the shell's blocks; -1: none
    std::string_view reason;
  };
  // The two files are created beforehand because RunProgram opens `stdout_path` without O_CREAT.
  const Case cases[] = {
      {"/dev/full", -1, "No space left on device"},
      {dir.WriteFile("out-0", ""), 0, "File too large"},
      {dir.WriteFile("out-1", ""), 1, "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_size_limit);
    RunOptions options;
    options.stdout_path = c.stdout_path;
    RunResult run =
        c.file_size_limit < 0 ? RunProgram(argv, options) : RunUnderLimit("-f", c.file_size_limit, argv, options);
    EXPECT_EQ(run.term_signal, 0);
    EXPECT_EQ(run.exit_code, 2);
    // Standard output goes to a path here, not to a pipe, so nothing can be collected from it.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("panic: write /dev/stdout: " + std::string(c.reason) + "\n\n")) << run.err;
  }
}

RunResult RunUnderLimit(const std::string& option, long value, const std::vector<std::string>& argv,
                        const RunOptions& options) {
  // The second "sh" becomes $0, and "$@" passes the words of `argv` on unsplit, spaces included.
  // Through exec the program takes over the shell's process, so the exit code and signal reported
  // are its own.
  std::vector<std::string> shell = {"/bin/sh", "-c", "ulimit " + option + " " + std::to_string(value) + "; exec \"$@\"",
                                    "sh"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  return RunProgram(shell, options);
}

std::vector<LimitedRun> SweepAddressSpaceLimit(const std::vector<std::string>& argv, const RunOptions& options,
                                               long below_kib, long above_kib, long step_kib) {
  std::vector<LimitedRun> runs;
  auto run = [&](long kib) {
    runs.push_back({kib, RunUnderLimit("-v", kib, argv, options)});
    return runs.back().result.exit_code == 0;
  };
  // Fails at `low`, succeeds at `high`.
  long low = 1024;
  long high = 4L * 1024 * 1024;
  // Neither end is run first; both are taken as given. The first middle is 2097664 KiB. `step_kib`
  // must be positive, or the gap could never shrink enough to stop.
  while (high - low > step_kib) {
    long middle = low + (high - low) / 2;
    if (run(middle)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  // The lower bound keeps the limit above zero. With `high` 5000, 300 below, 100 above and steps
  // of 100, this runs 4700 to 5100, five runs.
  for (long kib = std::max(step_kib, high - below_kib); kib <= high + above_kib; kib += step_kib) run(kib);
  return runs;
}

}  // namespace kit::testing
