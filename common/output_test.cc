// SPDX-License-Identifier: Apache-2.0
#include "common/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "common/testing/recording_writer.h"

namespace kit {
namespace {

using testing::RecordingWriter;

TEST(BufferedWriterTest, GathersSmallWritesAndPassesLargeOnesThrough) {
  RecordingWriter sink;
  BufferedWriter out(sink, 8);
  ASSERT_TRUE(out.Write("abc"));
  ASSERT_TRUE(out.Write("def"));
  EXPECT_TRUE(sink.writes.empty());
  // Fills the buffer to 8, flushes, keeps the rest.
  ASSERT_TRUE(out.Write("ghijk"));
  ASSERT_EQ(sink.writes, (std::vector<std::string>{"abcdefgh"}));
  ASSERT_TRUE(out.Flush());
  ASSERT_EQ(sink.writes.back(), "ijk");
  // A write larger than the buffer meets an empty buffer: it goes whole.
  ASSERT_TRUE(out.Write("0123456789abcdef"));
  EXPECT_EQ(sink.writes.back(), "0123456789abcdef");
  EXPECT_EQ(sink.writes.size(), 3u);
}

TEST(BufferedWriterTest, AFailureSticks) {
  RecordingWriter sink(/*fail_from=*/0, "disk on fire");
  BufferedWriter out(sink, 4);
  ASSERT_TRUE(out.Write("ab"));
  auto flushed = out.Flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().message, "disk on fire");
  EXPECT_FALSE(out.Write("c"));
  EXPECT_FALSE(out.Flush());
}

TEST(WriteAllTest, NamesTheOperationAndPathOnFailure) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  auto written = WriteAll(fd, "x", "/dev/full");
  close(fd);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "write /dev/full: No space left on device");
}

// A closed pipe on any other descriptor is an ordinary error...
TEST(WriteAllTest, BrokenPipeOnOtherFilesIsAnError) {
  InstallBrokenPipeRule();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  auto written = WriteAll(fds[1], "x", "pipe");
  close(fds[1]);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "write pipe: Broken pipe");
}

// ...while on standard output it ends the process through the signal, even
// when the signal was ignored before.
TEST(WriteAllTest, BrokenPipeOnStandardOutputKillsBySignal) {
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_IGN);
        InstallBrokenPipeRule();
        int fds[2];
        if (pipe(fds) != 0) std::exit(3);
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        (void)WriteAll(STDOUT_FILENO, "x", "/dev/stdout");
        std::exit(4);
      },
      ::testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
}  // namespace kit
