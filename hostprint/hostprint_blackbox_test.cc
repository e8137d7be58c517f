// SPDX-License-Identifier: Apache-2.0
// Runs the built hostprint as an operator would.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/testing/limit_sweep.h"
#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "hostprint/machine_id/machine_id.h"
#include "hostprint/testing/expected_line.h"

namespace {

using kit::testing::BinPath;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::TempDir;

using kit::testing::CanUsePrivateMounts;
using machine_id::testing::ExpectedLine;

// Runs hostprint on a machine identifier: one this test lays down, since a
// system that never booted (a container, a chroot, a new debootstrap
// system) has none, on a /var/lib of its own in a private mount namespace,
// where that is allowed, and over /etc/machine-id too where that exists, so
// that a fall back to it finds the same identifier; else the host's own. The variables of
// options.env are given to hostprint alone, never to the programs that
// prepare the namespace, so that an injected fault meets hostprint only.
class HostprintTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kLaidDownId = "00112233445566778899aabbccddeeff";

  void SetUp() override {
    if (CanUsePrivateMounts()) {
      expected_ = ExpectedLine(kLaidDownId);
      return;
    }
    auto host = machine_id::GetTessaryMachineID();
    if (!host) GTEST_SKIP() << "this host has no machine identifier and no private mount namespace may lay one down";
    expected_ = *host + "\n";
  }

  kit::testing::RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) {
    std::vector<std::string> argv;
    if (CanUsePrivateMounts()) {
      std::string lay_down = "mount -t tmpfs none /var/lib\nmkdir /var/lib/dbus\n";
      lay_down += "echo " + std::string(kLaidDownId) + " >/var/lib/dbus/machine-id\n";
      lay_down += "[ ! -e /etc/machine-id ] || mount --bind /var/lib/dbus/machine-id /etc/machine-id\n";
      argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-euc", lay_down + "exec /usr/bin/env \"$@\"", "sh"};
      for (const auto& [name, value] : options.env) {
        if (value) argv.push_back(name + "=" + *value);
      }
      options.env.clear();
    }
    argv.push_back(BinPath("hostprint"));
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, options);
  }

  // The line hostprint must print for the identifier it reads.
  std::string expected_;
};

TEST_F(HostprintTest, PrintsOneLineOfSixtyFourHexDigitsWhateverTheArguments) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-h"}, {"--help", "x"}}) {
    auto run = Run(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected_);
  }
  ASSERT_EQ(expected_.size(), 65u);
  EXPECT_EQ(expected_.find_first_not_of("0123456789abcdef"), 64u);
}

// A full device and a file-size limit (ulimit -f 0) both fail the write;
// the limit must not end the run by SIGXFSZ instead.
TEST_F(HostprintTest, AFailedWriteIsAFatalStop) {
  RunOptions options;
  options.stdout_path = "/dev/full";
  auto run = Run({}, options);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.err.starts_with("panic: write /dev/stdout: No space left on device\n\n")) << run.err;

  // The limit would also stop the writes that lay an identifier down, so
  // this half runs on the host's own.
  if (!machine_id::GetTessaryMachineID()) GTEST_SKIP() << "this host has no machine identifier for the ulimit -f run";
  TempDir dir;
  RunOptions to_file;
  to_file.stdout_path = dir.WriteFile("id", "");
  run = kit::testing::RunUnderLimit("-f", 0, {BinPath("hostprint")}, to_file);
  EXPECT_EQ(run.term_signal, 0);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.err.starts_with("panic: write /dev/stdout: File too large\n\n")) << run.err;
}

TEST_F(HostprintTest, RunningOutOfMemoryAnywhereIsAFatalStop) {
#ifndef KIT_FAULT_INJECTION
  GTEST_SKIP() << "the sanitizers' runtime keeps its own allocator";
#else
  // Allocations of eight sizes at a time fail, so that each place that
  // allocates meets a refusal in some run. The C++ runtime's reserve for
  // exceptions, some 70 KiB, is spared, as a real shortage would find it.
  // A shortage while the first file is read is a failed read like any
  // other: hostprint falls back to /etc/machine-id, and where that is
  // missing, reports it missing.
  const bool etc_missing = access("/etc/machine-id", F_OK) != 0;
  int stops = 0;
  for (int from = 1; from < 512; from += 8) {
    SCOPED_TRACE(from);
    RunOptions options;
    options.env = {{"LD_PRELOAD", KIT_FAULT_INJECTION},
                   {"KIT_FAIL_MALLOC_FROM", std::to_string(from)},
                   {"KIT_FAIL_MALLOC_BELOW", std::to_string(from + 8)}};
    auto run = Run({}, options);
    if (run.exit_code == 0) {
      EXPECT_EQ(run.out, expected_);
      continue;
    }
    ++stops;
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    const std::string_view missing =
        "panic: machine-id: machine-id: open /etc/machine-id: No such file or directory\n\n";
    EXPECT_TRUE(run.err.starts_with("panic: out of memory\n\n") ||
                run.err.find(": Cannot allocate memory\n\n") != std::string::npos ||
                (etc_missing && run.err.starts_with(missing)))
        << run.err;
  }
  EXPECT_GT(stops, 0);
#endif
}

// The real files are only reachable by the real program: these cases lay
// their own files over the system's paths in a private mount namespace,
// which needs root. /etc is a tmpfs of its own there rather than a file
// bound over /etc/machine-id, which a system that never booted lacks.
class HostprintNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanUsePrivateMounts()) GTEST_SKIP() << "needs root and unshare -m for a private mount namespace";
  }

  // Runs hostprint after `setup`, a shell script run inside the namespace.
  kit::testing::RunResult RunWith(const std::string& setup) {
    // With -e a failed mount or copy ends the script, so hostprint never runs on the wrong files.
    // exec makes the exit code hostprint's own.
    return RunProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-euc", setup + "\nexec " + BinPath("hostprint")});
  }

  TempDir dir_;
};

TEST_F(HostprintNamespaceTest, PrefersTheDbusFileAndFallsBackToEtc) {
  std::string dbus = dir_.WriteFile("dbus", "1111\n");
  std::string etc = dir_.WriteFile("etc", "2222\n");
  auto both = RunWith("mount -t tmpfs none /var/lib\nmkdir /var/lib/dbus\ncp " + dbus +
                      " /var/lib/dbus/machine-id\nmount -t tmpfs none /etc\ncp " + etc + " /etc/machine-id");
  EXPECT_EQ(both.exit_code, 0) << both.err;
  EXPECT_EQ(both.out, ExpectedLine("1111"));

  auto fallback = RunWith("mount -t tmpfs none /var/lib\nmkdir /var/lib/dbus\nmount -t tmpfs none /etc\ncp " + etc +
                          " /etc/machine-id");
  EXPECT_EQ(fallback.exit_code, 0) << fallback.err;
  EXPECT_EQ(fallback.out, ExpectedLine("2222"));
}

TEST_F(HostprintNamespaceTest, NoIdentifierIsAFatalStopWithNothingPrinted) {
  std::string empty = dir_.WriteFile("empty", "\n");
  auto blank = RunWith("mount -t tmpfs none /var/lib\nmkdir /var/lib/dbus\nmount -t tmpfs none /etc\ncp " + empty +
                       " /etc/machine-id");
  EXPECT_EQ(blank.exit_code, 2);
  EXPECT_EQ(blank.out, "");
  EXPECT_TRUE(blank.err.starts_with("panic: machine-id: machine-id: /etc/machine-id: machine identifier is empty\n\n"))
      << blank.err;

  auto missing = RunWith("mount -t tmpfs none /var/lib\nmkdir /var/lib/dbus\nmount -t tmpfs none /etc");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(
      missing.err.starts_with("panic: machine-id: machine-id: open /etc/machine-id: No such file or directory\n\n"))
      << missing.err;
}

}  // namespace
