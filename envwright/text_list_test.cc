// SPDX-License-Identifier: Apache-2.0
#include "envwright/text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace envwright {
namespace {

std::vector<std::string> Texts(const TextList& list) {
  std::vector<std::string> out;
  for (std::string_view text : list) out.emplace_back(text);
  return out;
}

// Entries share one buffer, so a replaced or empty entry must not shift
// its neighbours.
TEST(TextListTest, KeepsEachEntryApartInOneBuffer) {
  TextList list;
  list.push_back("");
  list.replace_back("first");
  list.push_back("");
  list.push_back("third");
  list.replace_back("3");
  list.push_back("fourth entry");
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "", "3", "fourth entry"}));
  EXPECT_EQ(list[2], "3");
  EXPECT_EQ(list, (TextList{"first", "", "3", "fourth entry"}));
  EXPECT_FALSE(list == (TextList{"first", "", "3fourth entry", ""}));
}

}  // namespace
}  // namespace envwright
