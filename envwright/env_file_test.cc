// SPDX-License-Identifier: Apache-2.0
#include "envwright/env_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <regex>
#include <set>

#include "common/testing/fake_entropy.h"
#include "common/testing/temp_dir.h"
#include "envwright/signal_cleanup.h"
#include "envwright/testing/fake_env.h"

namespace envwright {
namespace {

using kit::testing::ReadFileOrThrow;
using kit::testing::TempDir;
using testing::FakeEnv;
using Op = FakeEnv::Op;

TEST(TempDirectoryTest, FallsBackToTmpWhenUnsetOrEmpty) {
  EXPECT_EQ(TempDirectory(nullptr), "/tmp");
  EXPECT_EQ(TempDirectory(""), "/tmp");
  EXPECT_EQ(TempDirectory("/var/tmp/"), "/var/tmp/");
  EXPECT_EQ(TempDirectory("relative"), "relative");
}

// A scratch directory with the temporary directory inside it; the
// environment file goes beside that.
class WriteEnvFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(tmp_); }

  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
  std::string tmp_ = dir_.Join("t");
  std::string out_ = dir_.Join("tessary.vars");
  FakeEnv env_{dir_.path(), tmp_};
};

// The number in the name is the random source's four bytes, least
// significant first, in decimal, after exactly one slash.
TEST_F(WriteEnvFileTest, TempNameIsPrefixAndTheRandomNumberInDecimal) {
  struct Case {
    std::string dir;
    std::vector<std::uint8_t> bytes;
    std::string want_number;
  };
  const Case cases[] = {
      {tmp_, {0, 0, 0, 0}, "0"},
      {tmp_ + "/", {0x01, 0x02, 0x03, 0x04}, "67305985"},
      {tmp_, {0xff, 0xff, 0xff, 0xff}, "4294967295"},
  };
  for (const Case& c : cases) {
    kit::testing::ScriptedEntropy entropy(c.bytes, kit::testing::AfterScript::kFail);
    FakeEnv env(dir_.path(), tmp_);
    env.entropy = &entropy;
    ASSERT_TRUE(WriteEnvFile(env, c.dir, out_, {}));
    EXPECT_EQ(env.created, std::vector<std::string>{tmp_ + "/tessary-config-" + c.want_number}) << c.dir;
    EXPECT_EQ(env.renamed_to, out_);
  }
}

// A taken name is drawn again from the random source, on the named route
// at creation and on the unnamed one when the file is named.
TEST_F(WriteEnvFileTest, ATakenNameIsDrawnAgain) {
  for (bool unnamed : {false, true}) {
    kit::testing::ScriptedEntropy entropy({7, 0, 0, 0, 8, 0, 0, 0}, kit::testing::AfterScript::kFail);
    FakeEnv env(dir_.path(), tmp_);
    env.entropy = &entropy;
    env.unnamed = unnamed;
    (unnamed ? env.link_clashes : env.clashes) = 1;
    ASSERT_TRUE(WriteEnvFile(env, tmp_, out_, {"x"})) << unnamed;
    EXPECT_EQ(env.created, (std::vector<std::string>{tmp_ + "/tessary-config-7", tmp_ + "/tessary-config-8"}))
        << unnamed;
    EXPECT_EQ(ReadFileOrThrow(out_), "x\n");
    EXPECT_TRUE(TempFiles().empty());
  }
}

// Without random bytes to be had at once, whether the source fails or its
// pool is not ready, the clock makes the number: one reading gives one
// name, so a clock that stands still cannot get past a taken name, and
// another reading gives another.
TEST_F(WriteEnvFileTest, TheClockStandsInForARandomSourceThatIsNotReady) {
  kit::testing::ScriptedEntropy failing({}, kit::testing::AfterScript::kFail);
  kit::testing::ScriptedEntropy ready({}, kit::testing::AfterScript::kPad);
  kit::testing::SlowEntropy not_ready(ready, std::chrono::milliseconds(0));
  kit::EntropySource* const sources[] = {&failing, &not_ready};
  for (kit::EntropySource* source : sources) {
    std::set<std::string> names;
    for (long nanoseconds : {1L, 1L, 2L}) {
      FakeEnv env(dir_.path(), tmp_);
      env.entropy = source;
      env.clock = timespec{100, nanoseconds};
      env.clashes = 2;
      ASSERT_TRUE(WriteEnvFile(env, tmp_, out_, {"x"}));
      ASSERT_EQ(env.created.size(), 3u);
      EXPECT_EQ(env.created[0], env.created[2]) << "a clock that stands still gives one name";
      EXPECT_TRUE(env.created[0].starts_with(tmp_ + "/tessary-config-")) << env.created[0];
      names.insert(env.created[0]);
    }
    EXPECT_EQ(names.size(), 2u);
  }

  FakeEnv stuck(dir_.path(), tmp_);
  stuck.entropy = &failing;
  stuck.clock = timespec{100, 1};
  stuck.clashes = 10000;
  auto status = WriteEnvFile(stuck, tmp_, out_, {"x"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "create " + tmp_ + "/tessary-config-*: File exists");
  EXPECT_EQ(std::set<std::string>(stuck.created.begin(), stuck.created.end()).size(), 1u);
}

TEST_F(WriteEnvFileTest, ClashingNamesAreDrawnAgainUpToTheLimit) {
  env_.clashes = 9999;
  ASSERT_TRUE(WriteEnvFile(env_, tmp_, out_, {"x"}));
  EXPECT_EQ(env_.created.size(), 10000u);
  // Fresh numbers each time, not a counter stuck on one name.
  EXPECT_GT(std::set<std::string>(env_.created.begin(), env_.created.end()).size(), 9900u);
  EXPECT_EQ(env_.content, "x\n");

  FakeEnv full(dir_.path(), tmp_);
  full.clashes = 10000;
  auto status = WriteEnvFile(full, tmp_ + "/", out_, {"x"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "create " + tmp_ + "/tessary-config-*: File exists");
  EXPECT_EQ(full.created.size(), 10000u);
  EXPECT_TRUE(full.calls.empty()) << "nothing was created, so nothing may be closed";
}

TEST_F(WriteEnvFileTest, OtherCreationFailuresAreNotRetried) {
  env_.create_errno = EACCES;
  auto status = WriteEnvFile(env_, tmp_, out_, {"x"});
  ASSERT_FALSE(status);
  ASSERT_EQ(env_.created.size(), 1u);
  EXPECT_EQ(status.error().message, "open " + env_.created[0] + ": Permission denied");
  EXPECT_TRUE(env_.calls.empty());
}

TEST_F(WriteEnvFileTest, FirstFailureWinsAndTheFileIsAlwaysClosed) {
  struct Case {
    const char* name;
    std::set<Op> failing;
    std::string want_op;  // the operation named by the error
    std::vector<std::string> want_calls;
  };
  const std::vector<std::string> all = {"create", "sync", "rename", "close"};
  const Case cases[] = {
      {"write", {Op::kWrite}, "write", {"create", "close"}},
      {"write then close", {Op::kWrite, Op::kClose}, "write", {"create", "close"}},
      {"sync", {Op::kSync}, "sync", {"create", "sync", "close"}},
      {"sync then close", {Op::kSync, Op::kClose}, "sync", {"create", "sync", "close"}},
      {"rename", {Op::kRename}, "rename", all},
      {"rename then close", {Op::kRename, Op::kClose}, "rename", all},
      {"close after a good rename", {Op::kClose}, "close", all},
  };
  for (const Case& c : cases) {
    FakeEnv env(dir_.path(), tmp_);
    env.failing = c.failing;
    env.fail_errno = ENOSPC;
    auto status = WriteEnvFile(env, tmp_, out_, {"export A=\"1\""});
    ASSERT_FALSE(status) << c.name;
    const std::string& temp = env.created.at(0);
    std::string paths = c.want_op == "rename" ? temp + " " + out_ : temp;
    EXPECT_EQ(status.error().message, c.want_op + " " + paths + ": No space left on device") << c.name;
    EXPECT_EQ(env.calls, c.want_calls) << c.name;
  }
}

// Where the directory can hold a file without a name, the name comes only
// once the file is complete and on disk; before that a failure leaves
// nothing to name, after it the named file stays as on the named route.
TEST_F(WriteEnvFileTest, AnUnnamedFileIsNamedOnlyWhenComplete) {
  struct Case {
    const char* name;
    Op fail;
    std::string want_error;  // "" for success; "@" stands for the drawn name
    std::vector<std::string> want_calls;
  };
  const std::vector<std::string> all = {"create unnamed", "sync", "link", "rename", "close"};
  const Case cases[] = {
      {"success", Op::kNone, "", all},
      {"write",
       Op::kWrite,
       "write " + tmp_ + "/tessary-config-*: No space left on device",
       {"create unnamed", "close"}},
      {"sync",
       Op::kSync,
       "sync " + tmp_ + "/tessary-config-*: No space left on device",
       {"create unnamed", "sync", "close"}},
      {"link", Op::kLink, "link @: No space left on device", {"create unnamed", "sync", "link", "close"}},
      {"rename", Op::kRename, "rename @ " + out_ + ": No space left on device", all},
  };
  for (const Case& c : cases) {
    FakeEnv env(dir_.path(), tmp_);
    env.unnamed = true;
    env.link_clashes = 2;
    env.failing = {c.fail};
    env.fail_errno = ENOSPC;
    auto status = WriteEnvFile(env, tmp_, out_, {"export A=\"1\""});
    EXPECT_EQ(env.calls, c.want_calls) << c.name;
    EXPECT_EQ(env.unnamed_dir, tmp_) << c.name;
    if (c.want_error.empty()) {
      ASSERT_TRUE(status) << c.name << ": " << status.error().message;
      ASSERT_EQ(env.created.size(), 3u) << "two taken names, then a free one";
      EXPECT_EQ(env.renamed_to, out_);
      EXPECT_EQ(ReadFileOrThrow(out_), "export A=\"1\"\n");
      continue;
    }
    ASSERT_FALSE(status) << c.name;
    std::string want = c.want_error;
    if (auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, env.created.back());
    EXPECT_EQ(status.error().message, want) << c.name;
  }
}

// Running out of memory while the file exists brings no error that could
// name it, so nothing is left behind: the file is closed and its name, on
// either route, removed; the old file stays.
TEST_F(WriteEnvFileTest, MemoryRunningOutLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    bool unnamed;
    Op at;
    std::vector<std::string> want_calls;
  };
  const Case cases[] = {
      {"named, while writing", false, Op::kWrite, {"create", "close"}},
      {"named, at the rename", false, Op::kRename, {"create", "sync", "rename", "close"}},
      {"unnamed, while writing", true, Op::kWrite, {"create unnamed", "close"}},
      {"unnamed, at the rename", true, Op::kRename, {"create unnamed", "sync", "link", "rename", "close"}},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("tessary.vars", "old\n");
    FakeEnv env(dir_.path(), tmp_);
    env.unnamed = c.unnamed;
    env.throw_at = c.at;
    EXPECT_THROW((void)WriteEnvFile(env, tmp_, out_, {"export SECRET=\"1\""}), std::bad_alloc) << c.name;
    EXPECT_EQ(env.calls, c.want_calls) << c.name;
    EXPECT_TRUE(TempFiles().empty()) << c.name;
    EXPECT_EQ(ReadFileOrThrow(out_), "old\n") << c.name;
  }
}

// A pipe or a device at the output path would become a regular file
// holding the configuration, and a directory cannot be replaced at all; a
// link is replaced itself.
TEST_F(WriteEnvFileTest, OnlyAFileALinkOrNothingMayStandAtTheOutput) {
  struct Case {
    mode_t mode;
    const char* want_kind;  // "" when the file is written
  };
  const Case cases[] = {
      {S_IFIFO, "a named pipe"},
      {S_IFDIR, "a directory"},
      {S_IFCHR, "a character device"},
      {S_IFBLK, "a block device"},
      {S_IFSOCK, "a socket"},
      {S_IFREG, ""},
      {S_IFLNK, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    FakeEnv env(dir_.path(), tmp_);
    env.out_mode = c.mode;
    auto status = WriteEnvFile(env, tmp_, out_, {"x"});
    EXPECT_EQ(env.looked_at, out_);
    if (*c.want_kind == '\0') {
      EXPECT_TRUE(status) << c.mode;
      EXPECT_EQ(env.renamed_to, out_);
      continue;
    }
    ASSERT_FALSE(status) << c.mode;
    EXPECT_EQ(status.error().message, "replace " + out_ + ": " + c.want_kind + ", not a regular file");
    EXPECT_TRUE(env.created.empty()) << "nothing may be created";
    EXPECT_TRUE(env.calls.empty());
  }
}

TEST_F(WriteEnvFileTest, LinesGoThroughAFourKilobyteBufferAndALongFirstLineWhole) {
  // The logo line comes first and can be huge; it must reach the file
  // without being copied through the buffer.
  std::string big(10000, 'B');
  std::vector<std::string> lines = {big, "a", std::string(4095, 'c'), "d"};
  ASSERT_TRUE(WriteEnvFile(env_, tmp_, out_, lines));
  EXPECT_EQ(ReadFileOrThrow(out_), big + "\na\n" + std::string(4095, 'c') + "\nd\n");
  ASSERT_FALSE(env_.writes.empty());
  EXPECT_EQ(env_.writes[0], big.size());
  for (std::size_t i = 1; i < env_.writes.size(); ++i) EXPECT_LE(env_.writes[i], 4096u);
}

TEST_F(WriteEnvFileTest, ShortAndInterruptedWritesAreResumed) {
  env_.max_chunk = 7;
  env_.interrupts = 3;
  std::vector<std::string> lines = {std::string(5000, 'x'), "tail"};
  ASSERT_TRUE(WriteEnvFile(env_, tmp_, out_, lines));
  EXPECT_EQ(ReadFileOrThrow(out_), std::string(5000, 'x') + "\ntail\n");
}

// The real file system, in a scratch directory.
class WriteEnvFileOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(tmp_);
    old_mask_ = umask(022);
  }
  void TearDown() override { umask(old_mask_); }

  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static mode_t Mode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  TempDir dir_;
  std::string tmp_ = dir_.Join("tmp");
  SystemEnv env_;
  mode_t old_mask_ = 0;
};

TEST_F(WriteEnvFileOnDiskTest, ReplacesAnExistingFileWithAPrivateOne) {
  std::string out = dir_.WriteFile("tessary.vars", "old content\n", 0644);
  ASSERT_TRUE(WriteEnvFile(env_, tmp_, out, {"export A=\"1\"", "export B=\"\""}));
  EXPECT_EQ(ReadFileOrThrow(out), "export A=\"1\"\nexport B=\"\"\n");
  EXPECT_EQ(Mode(out), 0600u);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(WriteEnvFileOnDiskTest, NoLinesGiveAnEmptyFile) {
  std::string out = dir_.WriteFile("tessary.vars", "old content\n");
  ASSERT_TRUE(WriteEnvFile(env_, tmp_ + "/", out, {}));
  EXPECT_EQ(ReadFileOrThrow(out), "");
}

TEST_F(WriteEnvFileOnDiskTest, MissingTempDirectoryFailsAtOnce) {
  std::string missing = dir_.Join("missing");
  std::string out = dir_.Join("tessary.vars");
  auto status = WriteEnvFile(env_, missing, out, {"x"});
  ASSERT_FALSE(status);
  EXPECT_TRUE(std::regex_match(status.error().message,
                               std::regex("open " + missing + "/tessary-config-[0-9]+: No such file or directory")))
      << status.error().message;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Refused before anything is written: the rename could only fail, and it
// would leave the complete file behind.
TEST_F(WriteEnvFileOnDiskTest, ADirectoryInTheWayIsRefusedBeforeWriting) {
  std::string out = dir_.Join("vars.d");
  std::filesystem::create_directory(out);
  dir_.WriteFile("vars.d/keep", "k");

  auto status = WriteEnvFile(env_, tmp_, out, {"export A=\"1\""});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "replace " + out + ": a directory, not a regular file");
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_EQ(ReadFileOrThrow(out + "/keep"), "k");
}

TEST_F(WriteEnvFileOnDiskTest, AcrossFileSystemsTheRenameFailsWithoutACopy) {
  const char* shm = "/dev/shm";
  struct stat a, b;
  if (stat(shm, &a) != 0 || stat(dir_.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system than " << dir_.path();
  }
  std::string tmp = std::string(shm) + "/envwright-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmp.data()), nullptr);
  std::string out = dir_.WriteFile("tessary.vars", "old\n");

  auto status = WriteEnvFile(env_, tmp, out, {"x"});
  std::vector<std::filesystem::path> left(std::filesystem::directory_iterator(tmp), {});
  std::filesystem::remove_all(tmp);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find(": Invalid cross-device link"), std::string::npos) << status.error().message;
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadFileOrThrow(out), "old\n");
}

// A run stopped while it writes or just before it renames leaves no
// temporary file, named from the start or named at the end alike, and
// still dies of the signal, whichever signal it is.
TEST(WriteEnvFileSignalTest, AStoppedRunLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    Op at;
    bool unnamed;
    int sig;
  };
  const Case cases[] = {
      {"named, while writing", Op::kWrite, false, SIGTERM},
      {"named, before the rename", Op::kRename, false, SIGTERM},
      {"unnamed, while writing", Op::kWrite, true, SIGTERM},
      {"unnamed, before the rename", Op::kRename, true, SIGTERM},
      {"named, while writing", Op::kWrite, false, SIGQUIT},
      {"named, while writing", Op::kWrite, false, SIGALRM},
      {"named, while writing", Op::kWrite, false, SIGUSR1},
      {"named, while writing", Op::kWrite, false, SIGXFSZ},
      {"named, before the rename", Op::kRename, false, SIGABRT},
      {"named, before the rename", Op::kRename, false, SIGSEGV},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string tmp = dir.Join("tmp");
    std::filesystem::create_directory(tmp);
    std::string out = dir.WriteFile("out.vars", "old\n");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The core-dumping signals would leave a core for nothing.
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      InstallSignalCleanup();
      FakeEnv env(dir.path(), tmp);
      env.signal_at = c.at;
      env.signal = c.sig;
      env.unnamed = c.unnamed;
      (void)WriteEnvFile(env, tmp, out, {"export SECRET=\"1\""});
      _exit(0);
    }
    std::string name = std::string(c.name) + ", " + strsignal(c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << name << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig) << name;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << name;
    EXPECT_EQ(ReadFileOrThrow(out), "old\n") << name;
  }
}

}  // namespace
}  // namespace envwright
