// SPDX-License-Identifier: Apache-2.0
// Every file the kit's programs read, replaced by a named pipe. An operator
// who points an option at a pipe, or finds one laid over a system file, must
// not see the program wait for ever for a writer: a pipe that nobody writes
// reads as an empty file would, and one that has a writer gives its bytes,
// however slowly they come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/pem.h"
#include "common/testing/rsa_keys.h"
#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "hostprint/machine_id/machine_id.h"
#include "hostprint/testing/expected_line.h"

namespace {

using kit::testing::BinPath;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::RunResult;
using kit::testing::TempDir;

std::string KeyFile() {
  static const std::string pem =
      kit::testing::PemText(kit::kRsaPrivateKeyLabel, kit::testing::EncodeKey(kit::testing::GenerateTestKey(2048)));
  return pem;
}

// One input of one program.
struct Input {
  const char* name;
  // The file name the input gets in the scratch directory.
  const char* file;
  // The command line that makes the program read its input at `input`.
  std::vector<std::string> (*argv)(const TempDir& dir, const std::string& input);
  // What a writer sends, and a part of what the program then prints (or
  // writes to out.vars) that only those bytes can give.
  std::string (*content)();
  std::string (*shows)();
  // A part of what the program shows for an empty file.
  std::string (*empty_shows)();
  // Why this input cannot be tried here, or nullptr.
  const char* (*cannot_run)();
};

void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

const char* CanRun() { return nullptr; }

// hostprint reads fixed paths of the system: the input is laid over them
// in a private mount namespace, which needs root.
const char* UnlessPrivateMounts() {
  return kit::testing::CanUsePrivateMounts() ? nullptr : "needs root and unshare -m for a private mount namespace";
}

std::vector<std::string> HostprintWith(const std::string& setup) {
  return {"/usr/bin/unshare", "-m", "/bin/sh", "-euc",
          "mount -t tmpfs none /var/lib/dbus\n" + setup + "\nexec " + BinPath("hostprint")};
}

const Input kInputs[] = {
    {"envwright_config", "admin.yaml",
     [](const TempDir& dir, const std::string& input) {
       return std::vector<std::string>{BinPath("envwright"), "-config", input, "-outfile", dir.Join("out.vars")};
     },
     [] { return std::string("enterprise:\n  super_admins: [root, ops]\n"); },
     [] { return std::string("export SUPER_ADMINS=\"root,ops\"\n"); },
     [] { return std::string("status 0 signal 0\nout: \nerr: \nout.vars: "); }, CanRun},
    {"sealwright_key", "key.pem",
     [](const TempDir&, const std::string& input) {
       return std::vector<std::string>{BinPath("sealwright"), "-key", input, "-commonName", "Signer"};
     },
     KeyFile, [] { return std::string("-----BEGIN CERTIFICATE-----\n"); },
     [] {
       return std::string(
           "status 2 signal 0\nout: \nerr: panic: expected input bytes to be PEM encoded RSA PRIVATE KEY");
     },
     CanRun},
    // The primary file: an empty one sends hostprint on to /etc.
    {"hostprint_dbus_machine_id", "dbus-id",
     [](const TempDir& dir, const std::string& input) {
       return HostprintWith("touch /var/lib/dbus/machine-id\nmount --bind " + input +
                            " /var/lib/dbus/machine-id\nmount --bind " + dir.WriteFile("etc-id", "2222\n") +
                            " /etc/machine-id");
     },
     [] { return std::string("1111\n"); }, [] { return machine_id::testing::ExpectedLine("1111"); },
     [] { return "status 0 signal 0\nout: " + machine_id::testing::ExpectedLine("2222"); }, UnlessPrivateMounts},
    {"hostprint_etc_machine_id", "etc-id",
     [](const TempDir&, const std::string& input) {
       return HostprintWith("mount --bind " + input + " /etc/machine-id");
     },
     [] { return std::string("3333\n"); }, [] { return machine_id::testing::ExpectedLine("3333"); },
     [] {
       return std::string(
           "status 2 signal 0\nout: \nerr: panic: machine-id: machine-id: /etc/machine-id: machine identifier is "
           "empty");
     },
     UnlessPrivateMounts},
};

// What an operator sees of a run: its status, its standard output, the
// first line of standard error (a fatal stop's stack trace follows it) and
// the environment file it wrote, if any.
std::string Seen(const RunResult& run, const TempDir& dir) {
  std::string out = "status " + std::to_string(run.exit_code) + " signal " + std::to_string(run.term_signal) +
                    "\nout: " + run.out + "\nerr: " + run.err.substr(0, run.err.find('\n'));
  if (std::filesystem::exists(dir.Join("out.vars"))) out += "\nout.vars: " + ReadFileOrThrow(dir.Join("out.vars"));
  return out;
}

RunResult RunBounded(const std::vector<std::string>& argv, const TempDir& dir) {
  RunOptions options;
  options.cwd = dir.path();
  // Long enough for a slow machine, short enough that a wait for a writer
  // shows as a failure.
  options.timeout = std::chrono::seconds(20);
  return RunProgram(argv, options);
}

class NamedPipeInputTest : public ::testing::TestWithParam<Input> {};

TEST_P(NamedPipeInputTest, WithoutAWriterReadsAsAnEmptyFile) {
  const Input& input = GetParam();
  if (const char* why = input.cannot_run()) GTEST_SKIP() << why;
  TempDir dir;
  std::string path = dir.WriteFile(input.file, "");
  std::string empty = Seen(RunBounded(input.argv(dir, path), dir), dir);
  EXPECT_NE(empty.find(input.empty_shows()), std::string::npos) << empty;
  std::filesystem::remove(dir.Join("out.vars"));

  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  RunResult piped = RunBounded(input.argv(dir, path), dir);
  EXPECT_FALSE(piped.timed_out);
  EXPECT_EQ(Seen(piped, dir), empty);
}

TEST_P(NamedPipeInputTest, AWriterGivesAllItsBytesEvenWhenTheyComeLate) {
  const Input& input = GetParam();
  if (const char* why = input.cannot_run()) GTEST_SKIP() << why;
  TempDir dir;
  std::string path = dir.Join(input.file);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Held open for reading so that the writer's open does not wait for the
  // program; the writer is in place before the program starts.
  int holder = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::string content = input.content();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second half comes only to a read that waits for it.
    std::size_t half = content.size() / 2;
    bool sent = write(writer, content.data(), half) == static_cast<ssize_t>(half);
    usleep(300000);
    sent = write(writer, content.data() + half, content.size() - half) == static_cast<ssize_t>(content.size() - half) &&
           sent;
    _exit(sent ? 0 : 1);
  }
  close(writer);
  RunResult run = RunBounded(input.argv(dir, path), dir);
  int status = 0;
  waitpid(child, &status, 0);
  close(holder);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(Seen(run, dir).find(input.shows()), std::string::npos) << Seen(run, dir);
}

INSTANTIATE_TEST_SUITE_P(EveryInput, NamedPipeInputTest, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<Input>& row) { return std::string(row.param.name); });

}  // namespace
