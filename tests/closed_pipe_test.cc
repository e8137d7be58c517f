// SPDX-License-Identifier: Apache-2.0
// Every program of the kit, its standard output a pipe that nobody reads any
// more, as when an operator pipes it into `head` or a script stops reading.
// The program must end by SIGPIPE, as the shell's other tools do, and not
// report a failed write as an error of its own: the reader has gone, and a
// message about it would only be noise. Some parents start their children
// with SIGPIPE ignored; the programs must end the same way under them.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/pem.h"
#include "common/testing/rsa_keys.h"
#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "hostprint/machine_id/machine_id.h"

namespace {

using kit::testing::BinPath;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::RunResult;
using kit::testing::TempDir;

struct Program {
  const char* name;
  // The arguments after the program's path that make it write to standard
  // output, with `dir` to keep any file they need in.
  std::vector<std::string> (*args)(const TempDir& dir);
  // Why the program has nothing to write on this host, or nullptr.
  const char* (*cannot_run)();
};

// Names the row in the test's output.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

std::vector<std::string> NoArgs(const TempDir&) { return {}; }
const char* CanRun() { return nullptr; }

// envwright writes its error line to standard output.
std::vector<std::string> MissingConfig(const TempDir&) { return {"-config", "missing.yaml"}; }

std::vector<std::string> SealWithAKey(const TempDir& dir) {
  kit::testing::TestKey key = kit::testing::GenerateTestKey(2048);
  std::string path =
      dir.WriteFile("key.pem", kit::testing::PemText(kit::kRsaPrivateKeyLabel, kit::testing::EncodeKey(key)));
  return {"-key", path, "-commonName", "Signer"};
}

const char* UnlessHostHasMachineId() {
  return machine_id::GetTessaryMachineID() ? nullptr : "this host has no machine identifier";
}

const Program kPrograms[] = {
    {"envwright", MissingConfig, CanRun},
    {"hostprint", NoArgs, UnlessHostHasMachineId},
    {"primewright", NoArgs, CanRun},
    {"sealwright", SealWithAKey, CanRun},
};

class ClosedPipeTest : public ::testing::TestWithParam<Program> {};

TEST_P(ClosedPipeTest, EndsBySigpipeEvenWhenTheParentIgnoresIt) {
  const Program& program = GetParam();
  if (const char* why = program.cannot_run()) GTEST_SKIP() << why;
  TempDir dir;
  std::vector<std::string> argv = program.args(dir);
  argv.insert(argv.begin(), BinPath(program.name));
  for (bool ignored : {false, true}) {
    RunOptions options;
    options.cwd = dir.path();
    options.stdout_closed_pipe = true;
    options.ignore_sigpipe = ignored;
    RunResult run = RunProgram(argv, options);
    EXPECT_EQ(run.term_signal, SIGPIPE) << "SIGPIPE ignored by the parent: " << ignored;
    EXPECT_EQ(run.exit_code, -1);
    EXPECT_EQ(run.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ClosedPipeTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& row) { return std::string(row.param.name); });

}  // namespace
