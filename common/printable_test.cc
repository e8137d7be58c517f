// SPDX-License-Identifier: Apache-2.0
#include "common/printable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/status.h"

namespace kit {
namespace {

using namespace std::string_literals;

TEST(PrintableTest, EscapesControlCharactersAndKeepsEveryOtherByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain/path.yaml", "plain/path.yaml"},
      {"\x1B]0;title\a", "\\x1B]0;title\\x07"},
      {"a\nTessary Config Error:  b", "a\\nTessary Config Error:  b"},
      {"\t\r\n", "\\t\\r\\n"},
      {"nul\0end"s, "nul\\x00end"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {" ~", " ~"},
      // UTF-8, C1 controls in UTF-8 and bytes that are no UTF-8 pass as
      // they are: only the terminal's own control bytes are escaped.
      {"Gr\xC3\xBC\xC3\x9F/\xE6\x97\xA5.png", "Gr\xC3\xBC\xC3\x9F/\xE6\x97\xA5.png"},
      {"\xC2\x9B\x80\xFF", "\xC2\x9B\x80\xFF"},
      {"\\x1B", "\\x1B"},
  };
  for (const auto& [text, printed] : cases) {
    EXPECT_EQ(Printable(text), printed) << text;
    // The writer for lines made without memory escapes alike.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_TRUE(WritePrintable(pipe_fds[1], text));
    close(pipe_fds[1]);
    std::string written;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      written.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    EXPECT_EQ(written, printed) << text;
  }
  std::string out = "open ";
  AppendPrintable(out, "\x1B[2J");
  EXPECT_EQ(out, "open \\x1B[2J");
}

TEST(PrintableTest, SystemErrorsEscapeThePath) {
  EXPECT_EQ(SystemError("open", "a\nb\x1B", ENOENT).message, "open a\\nb\\x1B: No such file or directory");
}

}  // namespace
}  // namespace kit
