// SPDX-License-Identifier: Apache-2.0
#include "envwright/env_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>

#include "common/testing/temp_dir.h"
#include "envwright/signal_cleanup.h"

namespace envwright {
namespace {

using kit::testing::ReadFileOrThrow;
using kit::testing::TempDir;

// A disk that keeps everything in memory and fails where it is told to.
class FakeDisk final : public Disk {
 public:
  enum class Op { kNone, kWrite, kSync, kLink, kRename, kClose };

  int clashes = 0;          // creations that find the name taken
  int create_errno = 0;     // when set, every creation fails with it
  Op fail = Op::kNone;      // the operation that fails
  Op also_fail = Op::kNone;
  int fail_errno = EIO;
  std::size_t max_chunk = SIZE_MAX;  // short writes
  int interrupts = 0;       // writes that are interrupted before any byte
  bool unnamed = false;     // whether the directory can hold a file without a name
  int link_clashes = 0;     // names taken when the unnamed file is named
  mode_t out_mode = 0;      // what stands at the output path; 0 for nothing

  std::vector<std::string> created;  // every name tried
  std::vector<std::string> calls;
  std::string content;
  std::string renamed_to;
  std::string looked_at;    // the path given to Lstat
  std::string unnamed_dir;

  int Open(const std::string& path, int flags, mode_t mode) override {
    EXPECT_EQ(flags, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
    EXPECT_EQ(mode, 0600u);
    created.push_back(path);
    if (create_errno != 0) return Failed(create_errno);
    if (clashes > 0) {
      --clashes;
      return Failed(EEXIST);
    }
    calls.push_back("create");
    return kFd;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    EXPECT_EQ(fd, kFd);
    if (interrupts > 0) {
      --interrupts;
      return Failed(EINTR);
    }
    if (Fails(Op::kWrite)) return Failed(fail_errno);
    std::size_t n = std::min(size, max_chunk);
    content.append(static_cast<const char*>(data), n);
    writes.push_back(n);
    return static_cast<ssize_t>(n);
  }
  int Sync(int fd) override {
    EXPECT_EQ(fd, kFd);
    calls.push_back("sync");
    return Fails(Op::kSync) ? Failed(fail_errno) : 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    EXPECT_EQ(from, created.back());
    calls.push_back("rename");
    if (Fails(Op::kRename)) return Failed(fail_errno);
    renamed_to = to;
    return 0;
  }
  int Lstat(const std::string& path, struct stat* st) override {
    looked_at = path;
    if (out_mode == 0) return Failed(ENOENT);
    *st = {};
    st->st_mode = out_mode;
    return 0;
  }
  int OpenUnnamed(const std::string& dir) override {
    EXPECT_TRUE(calls.empty());
    if (!unnamed) return Failed(EOPNOTSUPP);
    unnamed_dir = dir;
    calls.push_back("create unnamed");
    return kFd;
  }
  int LinkOpenFile(int fd, const std::string& path) override {
    EXPECT_EQ(fd, kFd);
    created.push_back(path);
    if (link_clashes > 0) {
      --link_clashes;
      return Failed(EEXIST);
    }
    calls.push_back("link");
    return Fails(Op::kLink) ? Failed(fail_errno) : 0;
  }
  int SetBlocking(int) override { return Failed(EBADF); }
  int Close(int fd) override {
    EXPECT_EQ(fd, kFd);
    calls.push_back("close");
    return Fails(Op::kClose) ? Failed(fail_errno) : 0;
  }

  // Writing the file never reads it, and the caller names the directory.
  int Stat(int, struct stat*) override { return Failed(EBADF); }
  ssize_t Read(int, void*, std::size_t) override { return Failed(EBADF); }
  kit::Result<std::string> WorkingDirectory() override { return kit::Fail("not asked for"); }
  std::string TempDirectory() override { return "not asked for"; }

  std::vector<std::size_t> writes;  // sizes handed to each successful write

 private:
  static constexpr int kFd = 42;
  bool Fails(Op op) const { return fail == op || also_fail == op; }
  static int Failed(int errnum) {
    errno = errnum;
    return -1;
  }
};

TEST(TempDirectoryTest, FallsBackToTmpWhenUnsetOrEmpty) {
  EXPECT_EQ(TempDirectory(nullptr), "/tmp");
  EXPECT_EQ(TempDirectory(""), "/tmp");
  EXPECT_EQ(TempDirectory("/var/tmp/"), "/var/tmp/");
  EXPECT_EQ(TempDirectory("relative"), "relative");
}

TEST(WriteEnvFileTest, TempNameIsPrefixAndDecimalNumberWithOneSlash) {
  const std::regex name(R"(/scratch/tessary-config-(0|[1-9][0-9]{0,9}))");
  for (const char* dir : {"/scratch", "/scratch/"}) {
    FakeDisk disk;
    ASSERT_TRUE(WriteEnvFile(disk, dir, "out.vars", {}));
    ASSERT_EQ(disk.created.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(disk.created[0], m, name)) << disk.created[0];
    EXPECT_LE(std::stoull(m[1]), 4294967295ull);
    EXPECT_EQ(disk.renamed_to, "out.vars");
  }
}

TEST(WriteEnvFileTest, ClashingNamesAreDrawnAgainUpToTheLimit) {
  FakeDisk disk;
  disk.clashes = 9999;
  ASSERT_TRUE(WriteEnvFile(disk, "/t", "out", {"x"}));
  EXPECT_EQ(disk.created.size(), 10000u);
  // Fresh numbers each time, not a counter stuck on one name.
  EXPECT_GT(std::set<std::string>(disk.created.begin(), disk.created.end()).size(), 9900u);
  EXPECT_EQ(disk.content, "x\n");

  FakeDisk full;
  full.clashes = 10000;
  auto status = WriteEnvFile(full, "/t/", "out", {"x"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "create /t/tessary-config-*: File exists");
  EXPECT_EQ(full.created.size(), 10000u);
  EXPECT_TRUE(full.calls.empty()) << "nothing was created, so nothing may be closed";
}

TEST(WriteEnvFileTest, OtherCreationFailuresAreNotRetried) {
  FakeDisk disk;
  disk.create_errno = EACCES;
  auto status = WriteEnvFile(disk, "/locked", "out", {"x"});
  ASSERT_FALSE(status);
  ASSERT_EQ(disk.created.size(), 1u);
  EXPECT_EQ(status.error().message, "open " + disk.created[0] + ": Permission denied");
  EXPECT_TRUE(disk.calls.empty());
}

TEST(WriteEnvFileTest, FirstFailureWinsAndTheFileIsAlwaysClosed) {
  using Op = FakeDisk::Op;
  struct Case {
    const char* name;
    Op fail;
    Op also_fail;
    std::string want_op;  // the operation named by the error
    std::vector<std::string> want_calls;
  };
  const std::vector<std::string> all = {"create", "sync", "rename", "close"};
  const Case cases[] = {
      {"write", Op::kWrite, Op::kNone, "write", {"create", "close"}},
      {"write then close", Op::kWrite, Op::kClose, "write", {"create", "close"}},
      {"sync", Op::kSync, Op::kNone, "sync", {"create", "sync", "close"}},
      {"sync then close", Op::kSync, Op::kClose, "sync", {"create", "sync", "close"}},
      {"rename", Op::kRename, Op::kNone, "rename", all},
      {"rename then close", Op::kRename, Op::kClose, "rename", all},
      {"close after a good rename", Op::kClose, Op::kNone, "close", all},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    disk.fail = c.fail;
    disk.also_fail = c.also_fail;
    disk.fail_errno = ENOSPC;
    auto status = WriteEnvFile(disk, "/t", "/etc/tessary.vars", {"export A=\"1\""});
    ASSERT_FALSE(status) << c.name;
    const std::string& temp = disk.created.at(0);
    std::string paths = c.want_op == "rename" ? temp + " /etc/tessary.vars" : temp;
    EXPECT_EQ(status.error().message, c.want_op + " " + paths + ": No space left on device") << c.name;
    EXPECT_EQ(disk.calls, c.want_calls) << c.name;
  }
}

// Where the directory can hold a file without a name, the name comes only
// once the file is complete and on disk; before that a failure leaves
// nothing to name, after it the named file stays as on the named route.
TEST(WriteEnvFileTest, AnUnnamedFileIsNamedOnlyWhenComplete) {
  using Op = FakeDisk::Op;
  struct Case {
    const char* name;
    Op fail;
    std::string want_error;  // "" for success; "@" stands for the drawn name
    std::vector<std::string> want_calls;
  };
  const std::vector<std::string> all = {"create unnamed", "sync", "link", "rename", "close"};
  const Case cases[] = {
      {"success", Op::kNone, "", all},
      {"write", Op::kWrite, "write /t/tessary-config-*: No space left on device", {"create unnamed", "close"}},
      {"sync", Op::kSync, "sync /t/tessary-config-*: No space left on device", {"create unnamed", "sync", "close"}},
      {"link", Op::kLink, "link @: No space left on device", {"create unnamed", "sync", "link", "close"}},
      {"rename", Op::kRename, "rename @ /etc/tessary.vars: No space left on device", all},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    disk.unnamed = true;
    disk.link_clashes = 2;
    disk.fail = c.fail;
    disk.fail_errno = ENOSPC;
    auto status = WriteEnvFile(disk, "/t", "/etc/tessary.vars", {"export A=\"1\""});
    EXPECT_EQ(disk.calls, c.want_calls) << c.name;
    EXPECT_EQ(disk.unnamed_dir, "/t") << c.name;
    if (c.want_error.empty()) {
      ASSERT_TRUE(status) << c.name << ": " << status.error().message;
      ASSERT_EQ(disk.created.size(), 3u) << "two taken names, then a free one";
      EXPECT_EQ(disk.renamed_to, "/etc/tessary.vars");
      EXPECT_EQ(disk.content, "export A=\"1\"\n");
      continue;
    }
    ASSERT_FALSE(status) << c.name;
    std::string want = c.want_error;
    if (auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, disk.created.back());
    EXPECT_EQ(status.error().message, want) << c.name;
  }
}

// A pipe or a device at the output path would become a regular file
// holding the configuration; a link is replaced itself and a directory
// makes the rename fail, as before.
TEST(WriteEnvFileTest, OnlyAFileALinkOrNothingMayStandAtTheOutput) {
  struct Case {
    mode_t mode;
    const char* want_error;  // "" when the file is written
  };
  const Case cases[] = {
      {S_IFIFO, "replace /dev/null: a named pipe, not a regular file"},
      {S_IFCHR, "replace /dev/null: a character device, not a regular file"},
      {S_IFBLK, "replace /dev/null: a block device, not a regular file"},
      {S_IFSOCK, "replace /dev/null: a socket, not a regular file"},
      {S_IFREG, ""},
      {S_IFLNK, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    FakeDisk disk;
    disk.out_mode = c.mode;
    auto status = WriteEnvFile(disk, "/dev", "/dev/null", {"x"});
    EXPECT_EQ(disk.looked_at, "/dev/null");
    if (*c.want_error == '\0') {
      EXPECT_TRUE(status) << c.mode;
      EXPECT_EQ(disk.renamed_to, "/dev/null");
      continue;
    }
    ASSERT_FALSE(status) << c.mode;
    EXPECT_EQ(status.error().message, c.want_error);
    EXPECT_TRUE(disk.created.empty()) << "nothing may be created";
    EXPECT_TRUE(disk.calls.empty());
  }
}

TEST(WriteEnvFileTest, LinesGoThroughAFourKilobyteBufferAndALongFirstLineWhole) {
  FakeDisk disk;
  // The logo line comes first and can be huge; it must reach the file
  // without being copied through the buffer.
  std::string big(10000, 'B');
  std::vector<std::string> lines = {big, "a", std::string(4095, 'c'), "d"};
  ASSERT_TRUE(WriteEnvFile(disk, "/t", "out", lines));
  EXPECT_EQ(disk.content, big + "\na\n" + std::string(4095, 'c') + "\nd\n");
  ASSERT_FALSE(disk.writes.empty());
  EXPECT_EQ(disk.writes[0], big.size());
  for (std::size_t i = 1; i < disk.writes.size(); ++i) EXPECT_LE(disk.writes[i], 4096u);
}

TEST(WriteEnvFileTest, ShortAndInterruptedWritesAreResumed) {
  FakeDisk disk;
  disk.max_chunk = 7;
  disk.interrupts = 3;
  std::vector<std::string> lines = {std::string(5000, 'x'), "tail"};
  ASSERT_TRUE(WriteEnvFile(disk, "/t", "out", lines));
  EXPECT_EQ(disk.content, std::string(5000, 'x') + "\ntail\n");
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
  SystemDisk disk_;
  mode_t old_mask_ = 0;
};

TEST_F(WriteEnvFileOnDiskTest, ReplacesAnExistingFileWithAPrivateOne) {
  std::string out = dir_.WriteFile("tessary.vars", "old content\n", 0644);
  ASSERT_TRUE(WriteEnvFile(disk_, tmp_, out, {"export A=\"1\"", "export B=\"\""}));
  EXPECT_EQ(ReadFileOrThrow(out), "export A=\"1\"\nexport B=\"\"\n");
  EXPECT_EQ(Mode(out), 0600u);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(WriteEnvFileOnDiskTest, NoLinesGiveAnEmptyFile) {
  std::string out = dir_.WriteFile("tessary.vars", "old content\n");
  ASSERT_TRUE(WriteEnvFile(disk_, tmp_ + "/", out, {}));
  EXPECT_EQ(ReadFileOrThrow(out), "");
}

TEST_F(WriteEnvFileOnDiskTest, MissingTempDirectoryFailsAtOnce) {
  std::string missing = dir_.Join("missing");
  std::string out = dir_.Join("tessary.vars");
  auto status = WriteEnvFile(disk_, missing, out, {"x"});
  ASSERT_FALSE(status);
  EXPECT_TRUE(std::regex_match(status.error().message,
                               std::regex("open " + missing +
                                          "/tessary-config-[0-9]+: No such file or directory")))
      << status.error().message;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(WriteEnvFileOnDiskTest, DirectoryInTheWayIsReportedAsExistingAndTempFileStays) {
  std::string out = dir_.Join("vars.d");
  std::filesystem::create_directory(out);
  dir_.WriteFile("vars.d/keep", "k");

  auto status = WriteEnvFile(disk_, tmp_, out, {"export A=\"1\""});
  ASSERT_FALSE(status);
  auto left = TempFiles();
  ASSERT_EQ(left.size(), 1u);
  std::string temp = tmp_ + "/" + left[0];
  EXPECT_EQ(status.error().message, "rename " + temp + " " + out + ": File exists");
  EXPECT_EQ(ReadFileOrThrow(temp), "export A=\"1\"\n");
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

  auto status = WriteEnvFile(disk_, tmp, out, {"x"});
  std::vector<std::filesystem::path> left(std::filesystem::directory_iterator(tmp), {});
  std::filesystem::remove_all(tmp);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find(": Invalid cross-device link"), std::string::npos)
      << status.error().message;
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadFileOrThrow(out), "old\n");
}

}  // namespace
}  // namespace envwright

namespace envwright {
namespace {

// The system's disk, except that a terminating signal arrives at one chosen
// step, and that the directory can be made to refuse unnamed files.
class SignalledDisk final : public Disk {
 public:
  enum class At { kWrite, kRename };
  SignalledDisk(At at, bool unnamed) : at_(at), unnamed_(unnamed) {}

  int Open(const std::string& path, int flags, mode_t mode) override { return system_.Open(path, flags, mode); }
  int Stat(int fd, struct stat* st) override { return system_.Stat(fd, st); }
  ssize_t Read(int fd, void* data, std::size_t size) override { return system_.Read(fd, data, size); }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (at_ == At::kWrite) raise(SIGTERM);
    return system_.Write(fd, data, size);
  }
  int Close(int fd) override { return system_.Close(fd); }
  int Sync(int fd) override { return system_.Sync(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    if (at_ == At::kRename) raise(SIGTERM);
    return system_.Rename(from, to);
  }
  int Lstat(const std::string& path, struct stat* st) override { return system_.Lstat(path, st); }
  int OpenUnnamed(const std::string& dir) override {
    if (!unnamed_) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return system_.OpenUnnamed(dir);
  }
  int LinkOpenFile(int fd, const std::string& path) override { return system_.LinkOpenFile(fd, path); }
  int SetBlocking(int fd) override { return system_.SetBlocking(fd); }
  kit::Result<std::string> WorkingDirectory() override { return system_.WorkingDirectory(); }
  std::string TempDirectory() override { return system_.TempDirectory(); }

 private:
  SystemDisk system_;
  At at_;
  bool unnamed_;
};

// A run stopped while it writes or just before it renames leaves no
// temporary file, named from the start or named at the end alike, and
// still dies of the signal.
TEST(WriteEnvFileSignalTest, AStoppedRunLeavesNoTemporaryFile) {
  using At = SignalledDisk::At;
  struct Case {
    const char* name;
    At at;
    bool unnamed;
  };
  const Case cases[] = {
      {"named, while writing", At::kWrite, false},
      {"named, before the rename", At::kRename, false},
      {"unnamed, while writing", At::kWrite, true},
      {"unnamed, before the rename", At::kRename, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string tmp = dir.Join("tmp");
    std::filesystem::create_directory(tmp);
    std::string out = dir.WriteFile("out.vars", "old\n");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallSignalCleanup();
      SignalledDisk disk(c.at, c.unnamed);
      (void)WriteEnvFile(disk, tmp, out, {"export SECRET=\"1\""});
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << c.name;
    EXPECT_EQ(ReadFileOrThrow(out), "old\n") << c.name;
  }
}

}  // namespace
}  // namespace envwright
