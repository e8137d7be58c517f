// SPDX-License-Identifier: Apache-2.0
#include "common/utf8.h"

#include <gtest/gtest.h>

#include "common/testing/hex.h"

namespace kit {
namespace {

using testing::Hex;

// Each well-formed sequence sits at an edge of its lead byte's range or of
// its second byte's range; the ill-formed ones step just past such an edge.
TEST(IsValidUtf8Test, AcceptsTheEdgesOfEachSequenceLength) {
  for (const char* text : {"", "\x7f", "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",
                           "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}) {
    EXPECT_TRUE(IsValidUtf8(text)) << Hex(text);
  }
}

TEST(IsValidUtf8Test, RefusesWhatLiesJustPastThoseEdges) {
  for (const char* text : {
           "\x80",              // a continuation byte with no lead
           "\xc1\xbf",          // overlong two-byte form
           "\xe0\x9f\xbf",      // overlong three-byte form
           "\xed\xa0\x80",      // the first surrogate
           "\xf0\x8f\xbf\xbf",  // overlong four-byte form
           "\xf4\x90\x80\x80",  // above U+10FFFF
           "\xf5\x80\x80\x80",  // a lead byte that never starts a sequence
           "\xc2",              // cut off
           "\xe2\x82",          // cut off
           "\xc2\x41",          // a lead byte followed by ASCII
           "ok\xff",            // a bad byte after good ones
       }) {
    EXPECT_FALSE(IsValidUtf8(text)) << Hex(text);
  }
}

TEST(Utf8SequenceLengthTest, MeasuresOnlyTheFirstSequence) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0}, {"a\xff", 1}, {"\xc3\xa9x", 2}, {"\xe2\x82\xac\x80", 3}, {"\xf0\x9f\x94\x8f\xf0", 4}, {"\xe2\x82", 0},
  };
  for (const auto& [text, length] : cases) EXPECT_EQ(Utf8SequenceLength(text), length) << Hex(text);
}

}  // namespace
}  // namespace kit
