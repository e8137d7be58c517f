// SPDX-License-Identifier: Apache-2.0
#include "envwright/json/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace envwright {
namespace {

TEST(FoldedEqualsTest, MatchesOnlyUnderSimpleCaseFolding) {
  struct Case {
    std::string key;
    std::string name;
    bool match;
  };
  const std::vector<Case> cases = {
      {"logo", "logo", true},
      {"LOGO", "logo", true},
      {"lOgO", "logo", true},
      {"Super_Admins", "super_admins", true},
      {"RGB_LINK_1", "rgb_link_1", true},
      // KELVIN SIGN folds to k, LONG S to s, in any position.
      {"\xE2\x84\xAA", "k", true},
      {"dar\xE2\x84\xAA", "dark", true},
      {"\xC5\xBFuper_admin\xC5\xBF", "super_admins", true},
      {"SUPER_ADMIN\xC5\xBF", "super_admins", true},
      // Neighbours that look alike but do not fold to ASCII: ANGSTROM SIGN,
      // LATIN CAPITAL LETTER I WITH DOT ABOVE, DOTLESS I, FULLWIDTH L.
      {"\xE2\x84\xAB", "k", false},
      {"\xC4\xB0", "i", false},
      {"\xC4\xB1", "i", false},
      {"\xEF\xBC\xAC"
       "ogo",
       "logo", false},
      // KELVIN SIGN is no s, LONG S is no k; their encodings cut short match
      // nothing.
      {"\xE2\x84\xAA", "s", false},
      {"\xC5\xBF", "k", false},
      {"\xE2\x84", "k", false},
      {"\xC5", "s", false},
      // Only letters have a case: digits and underscores match only
      // themselves, not the bytes one case bit away from them.
      {"rgb-link-1", "rgb_link_1", false},
      {"rgb_link_\x11", "rgb_link_1", false},
      {"rgb\x7Flink_1", "rgb_link_1", false},
      // Lengths must agree.
      {"logos", "logo", false},
      {"log", "logo", false},
      {"", "logo", false},
      {std::string("logo\0", 5), "logo", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FoldedEquals(c.key, c.name), c.match) << "key " << ::testing::PrintToString(c.key) << " name " << c.name;
  }
}

}  // namespace
}  // namespace envwright
