// SPDX-License-Identifier: Apache-2.0
#include "envwright/env_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>

#include "common/testing/temp_dir.h"

namespace envwright {
namespace {

using kit::testing::ReadFileOrThrow;
using kit::testing::TempDir;

// A disk that keeps everything in memory and fails where it is told to.
class FakeDisk final : public Disk {
 public:
  enum class Op { kNone, kWrite, kSync, kRename, kClose };

  int clashes = 0;          // creations that find the name taken
  int create_errno = 0;     // when set, every creation fails with it
  Op fail = Op::kNone;      // the operation that fails
  Op also_fail = Op::kNone;
  int fail_errno = EIO;
  std::size_t max_chunk = SIZE_MAX;  // short writes
  int interrupts = 0;       // writes that are interrupted before any byte

  std::vector<std::string> created;  // every name tried
  std::vector<std::string> calls;
  std::string content;
  std::string renamed_to;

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
