// SPDX-License-Identifier: Apache-2.0
#include "common/testing/limit_sweep.h"

#include <algorithm>

namespace kit::testing {

RunResult RunUnderLimit(const std::string& option, long value, const std::vector<std::string>& argv,
                        const RunOptions& options) {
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
  while (high - low > step_kib) {
    long middle = low + (high - low) / 2;
    if (run(middle)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  for (long kib = std::max(step_kib, high - below_kib); kib <= high + above_kib; kib += step_kib) run(kib);
  return runs;
}

}  // namespace kit::testing
