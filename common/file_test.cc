#include "common/file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kit
