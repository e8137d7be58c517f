// SPDX-License-Identifier: Apache-2.0
#include "hostprint/machine_id/trim.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine_id {
namespace {

TEST(TrimMachineIdTest, TrimsWhiteSpaceAtBothEndsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc"},
      {"abc\n", "abc"},
      {"abc\r\n", "abc"},
      {"\n\n abc \t\n\n", "abc"},
      {"\v\f abc\v\f", "abc"},
      {"a b\tc", "a b\tc"},  // inside stays
      {"", ""},
      {" \t\n ", ""},
      // Unicode White_Space at the ends: NEL, NO-BREAK SPACE, OGHAM SPACE
      // MARK, EN QUAD..HAIR SPACE, LINE/PARAGRAPH SEPARATOR, NARROW NBSP,
      // MEDIUM MATHEMATICAL SPACE, IDEOGRAPHIC SPACE.
      {"\xC2\x85\xC2\xA0"
       "abc"
       "\xE1\x9A\x80\xE2\x80\x80",
       "abc"},
      {"\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
       "abc"
       "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
       "abc"},
      // Not white space: ZERO WIDTH SPACE (U+200B), and U+2000's
      // neighbours.
      {"\xE2\x80\x8B"
       "abc",
       "\xE2\x80\x8B"
       "abc"},
      {"abc\xE2\x80\x8B", "abc\xE2\x80\x8B"},
      // An invalid byte stops trimming on its side, not on the other.
      {" \xff abc \n", "\xff abc"},
      {" abc \xA0 ", "abc \xA0"},  // a lone continuation byte is no space
      {"\xC2 abc", "\xC2 abc"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(TrimMachineId(in), want) << "input: " << ::testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace machine_id
