// SPDX-License-Identifier: Apache-2.0
// Runs a program under each of a range of resource limits, for the tests
// that a limit met anywhere in a run ends it in an orderly way.
#ifndef KIT_COMMON_TESTING_LIMIT_SWEEP_H_
#define KIT_COMMON_TESTING_LIMIT_SWEEP_H_

#include <string>
#include <vector>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"

namespace kit::testing {

// Runs `argv` through the shell under `ulimit <option> <value>` (for
// example "-s" and 100 for a 100 KiB stack), so that the limit is set the
// way an operator sets it.
RunResult RunUnderLimit(const std::string& option, long value, const std::vector<std::string>& argv,
                        const RunOptions& options = {});

// Runs `argv` with its standard output on a full device, and on a file in
// `dir` under a file-size limit met at the first byte (ulimit -f 0) and
// inside the output (ulimit -f 1), and expects each run to be the fatal
// stop "panic: write /dev/stdout: <reason>", status 2, never an end by
// SIGXFSZ, which would leave a cut file and a core.
void ExpectEveryFailedWriteIsAFatalStop(const std::vector<std::string>& argv, TempDir& dir);

struct LimitedRun {
  long limit_kib;
  RunResult result;
};

// Runs `argv` under every address-space limit (ulimit -v) from `below_kib`
// under the smallest one at which it exits with status 0 up to `above_kib`
// over it, in steps of `step_kib`. The smallest such limit is found by
// halving between 1 MiB and 4 GiB, taking the program's success to grow
// with its room, which holds but for a few KiB of the layout's randomness;
// the sweep around it covers those. Returns every run, the search's first.
std::vector<LimitedRun> SweepAddressSpaceLimit(const std::vector<std::string>& argv, const RunOptions& options,
                                               long below_kib, long above_kib, long step_kib);

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_LIMIT_SWEEP_H_
