// SPDX-License-Identifier: Apache-2.0
// Runs the built hostprint as an operator would.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/testing/limit_sweep.h"
#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "hostprint/machine_id/hmac_sha256.h"
#include "hostprint/machine_id/machine_id.h"

namespace {

using kit::testing::BinPath;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::TempDir;

std::string ExpectedLine(std::string_view id) {
  return machine_id::ToLowerHex(machine_id::HmacSha256(id, machine_id::kTessaryAppId)) + "\n";
}

void SkipUnlessHostHasMachineId() {
  if (!machine_id::GetTessaryMachineID()) GTEST_SKIP() << "this host has no machine identifier";
}

TEST(HostprintTest, PrintsOneLineOfSixtyFourHexDigitsWhateverTheArguments) {
  SkipUnlessHostHasMachineId();
  std::string expected = *machine_id::GetTessaryMachineID() + "\n";
  for (std::vector<std::string> argv : {std::vector<std::string>{BinPath("hostprint")},
                                        {BinPath("hostprint"), "-h"},
                                        {BinPath("hostprint"), "--help", "x"}}) {
    auto run = RunProgram(argv);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected);
  }
  ASSERT_EQ(expected.size(), 65u);
  EXPECT_EQ(expected.find_first_not_of("0123456789abcdef"), 64u);
}

// A full device and a file-size limit (ulimit -f 0) both fail the write;
// the limit must not end the run by SIGXFSZ instead.
TEST(HostprintTest, AFailedWriteIsAFatalStop) {
  SkipUnlessHostHasMachineId();
  TempDir dir;
  RunOptions full;
  full.stdout_path = "/dev/full";
  auto run = RunProgram({BinPath("hostprint")}, full);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.err.starts_with("panic: write /dev/stdout: No space left on device\n\n")) << run.err;

  RunOptions to_file;
  to_file.stdout_path = dir.WriteFile("id", "");
  run = kit::testing::RunUnderLimit("-f", 0, {BinPath("hostprint")}, to_file);
  EXPECT_EQ(run.term_signal, 0);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.err.starts_with("panic: write /dev/stdout: File too large\n\n")) << run.err;
}

TEST(HostprintTest, RunningOutOfMemoryAnywhereIsAFatalStop) {
#ifndef KIT_FAULT_INJECTION
  GTEST_SKIP() << "the sanitizers' runtime keeps its own allocator";
#else
  SkipUnlessHostHasMachineId();
  // Allocations of eight sizes at a time fail, so that each place that
  // allocates meets a refusal in some run. The C++ runtime's reserve for
  // exceptions, some 70 KiB, is spared, as a real shortage would find it.
  int stops = 0;
  for (int from = 1; from < 512; from += 8) {
    SCOPED_TRACE(from);
    RunOptions options;
    options.env = {{"LD_PRELOAD", KIT_FAULT_INJECTION},
                   {"KIT_FAIL_MALLOC_FROM", std::to_string(from)},
                   {"KIT_FAIL_MALLOC_BELOW", std::to_string(from + 8)}};
    auto run = RunProgram({BinPath("hostprint")}, options);
    if (run.exit_code == 0) continue;
    ++stops;
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("panic: out of memory\n\n") ||
                run.err.find(": Cannot allocate memory\n\n") != std::string::npos)
        << run.err;
  }
  EXPECT_GT(stops, 0);
#endif
}

// The real files are only reachable by the real program: these cases lay
// their own files over the system's paths in a private mount namespace,
// which needs root.
class HostprintNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    auto probe = RunProgram({"/usr/bin/unshare", "-m", "/bin/true"});
    if (probe.exit_code != 0) GTEST_SKIP() << "unshare -m is not permitted here: " << probe.err;
  }

  // Runs hostprint after `setup`, a shell script run inside the namespace.
  kit::testing::RunResult RunWith(const std::string& setup) {
    return RunProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-euc", setup + "\nexec " + BinPath("hostprint")});
  }

  TempDir dir_;
};

TEST_F(HostprintNamespaceTest, PrefersTheDbusFileAndFallsBackToEtc) {
  std::string dbus = dir_.WriteFile("dbus", "1111\n");
  std::string etc = dir_.WriteFile("etc", "2222\n");
  auto both = RunWith("mount -t tmpfs none /var/lib/dbus\ncp " + dbus + " /var/lib/dbus/machine-id\nmount --bind " +
                      etc + " /etc/machine-id");
  EXPECT_EQ(both.exit_code, 0) << both.err;
  EXPECT_EQ(both.out, ExpectedLine("1111"));

  auto fallback = RunWith("mount -t tmpfs none /var/lib/dbus\nmount --bind " + etc + " /etc/machine-id");
  EXPECT_EQ(fallback.exit_code, 0) << fallback.err;
  EXPECT_EQ(fallback.out, ExpectedLine("2222"));
}

TEST_F(HostprintNamespaceTest, NoIdentifierIsAFatalStopWithNothingPrinted) {
  std::string empty = dir_.WriteFile("empty", "\n");
  auto blank = RunWith("mount -t tmpfs none /var/lib/dbus\nmount --bind " + empty + " /etc/machine-id");
  EXPECT_EQ(blank.exit_code, 2);
  EXPECT_EQ(blank.out, "");
  EXPECT_TRUE(blank.err.starts_with("panic: machine-id: machine-id: /etc/machine-id: machine identifier is empty\n\n"))
      << blank.err;

  auto missing = RunWith("mount -t tmpfs none /var/lib/dbus\nmount -t tmpfs none /etc");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(
      missing.err.starts_with("panic: machine-id: machine-id: open /etc/machine-id: No such file or directory\n\n"))
      << missing.err;
}

}  // namespace
