// SPDX-License-Identifier: Apache-2.0
#include "common/file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>

#include "common/out_of_memory.h"
#include "common/testing/sanitizers.h"
#include "common/testing/temp_dir.h"

namespace kit {
namespace {

TEST(ReadWholeFileTest, ReadsEveryByte) {
  testing::TempDir dir;
  std::string binary("a\0b\xff\n", 5);
  EXPECT_EQ(ReadWholeFile(dir.WriteFile("f", binary)), binary);
  EXPECT_EQ(ReadWholeFile(dir.WriteFile("empty", "")), "");
  std::string big(300000, 'x');
  EXPECT_EQ(ReadWholeFile(dir.WriteFile("big", big)), big);
}

TEST(ReadWholeFileTest, ErrorsNameTheOperationAndPath) {
  testing::TempDir dir;
  auto missing = ReadWholeFile(dir.Join("nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + dir.Join("nope") + ": No such file or directory");
  auto directory = ReadWholeFile(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "read " + dir.path() + ": Is a directory");
}

TEST(ReadWholeFileTest, StopsAtTheLimit) {
  testing::TempDir dir;
  EXPECT_EQ(ReadWholeFile(dir.WriteFile("ten", "0123456789"), 10), "0123456789");
  auto over = ReadWholeFile(dir.WriteFile("eleven", "0123456789a"), 10);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "read " + dir.Join("eleven") + ": file is larger than 10 bytes");
  // A device without end must not exhaust memory.
  auto endless = ReadWholeFile("/dev/zero", 1 << 20);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message, "read /dev/zero: file is larger than 1048576 bytes");
}

// The system's calls, except that making a descriptor wait again fails;
// every descriptor handed out must come back through Close.
class UnblockableFiles final : public SystemFileCalls<Files> {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    int fd = SystemFileCalls::Open(path, flags, mode);
    if (fd >= 0) ++open;
    return fd;
  }
  int SetBlocking(int) override {
    errno = EBADFD;
    return -1;
  }
  int Close(int fd) override {
    --open;
    return SystemFileCalls::Close(fd);
  }
  int open = 0;
};

TEST(ReadWholeFileTest, ANamedPipeWithoutAWriterReadsAsEmpty) {
  testing::TempDir dir;
  std::string path = dir.Join("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Without the non-waiting open this call would never return; the alarm
  // ends the test instead.
  alarm(20);
  EXPECT_EQ(ReadWholeFile(path), "");
  alarm(0);

  UnblockableFiles files;
  auto refused = ReadWholeFile(files, path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "fcntl " + path + ": File descriptor in bad state");
  EXPECT_EQ(files.open, 0);
}

// The address space this process holds now.
rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(ReadWholeFileTest, ReportsMemoryRunningOutAsAReadError) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator stops the process instead of failing";
  testing::TempDir dir;
  std::string path = dir.WriteFile("sparse", "");
  ASSERT_EQ(truncate(path.c_str(), off_t{8} << 30), 0);
  // A cap on the address space not far above what is in use leaves no room
  // for the 8 GiB buffer the file's size asks for. The cap is lifted however
  // the read ends, an exception included.
  struct AddressSpaceCap {
    AddressSpaceCap() {
      getrlimit(RLIMIT_AS, &saved);
      rlimit capped = saved;
      capped.rlim_cur = AddressSpaceInUse() + (rlim_t{1} << 30);
      set = setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved); }
    rlimit saved{};
    bool set = false;
  };
  std::optional<Error> reported;
  int status = -1;
  {
    AddressSpaceCap cap;
    ASSERT_TRUE(cap.set);
    status = RunUntilOutOfMemory([&] { return ReadWholeFile(path) ? 0 : 1; },
                                 [&](const std::optional<Error>& error) {
                                   reported = error;
                                   return 2;
                                 });
  }
  EXPECT_EQ(status, 2);
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported->message, "read " + path + ": Cannot allocate memory");
}

}  // namespace
}  // namespace kit
