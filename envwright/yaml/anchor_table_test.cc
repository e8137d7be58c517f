// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/anchor_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace envwright {
namespace {

// The key of the published test vectors: bytes 00 01 ... 0f.
constexpr HashKey kVectorKey = {0x0706050403020100, 0x0f0e0d0c0b0a0908};

TEST(SipHash24, MatchesPublishedVectors) {
  // Messages 00 01 ... (n-1) under kVectorKey; the values agree with
  // OpenSSL's SIPHASH MAC with an 8-byte output. 0, 7, 8 and 15 bytes take
  // every path: no whole word, a tail only, a word only, a word and a tail.
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31},
      {7, 0xab0200f58b01d137},
      {8, 0x93f5f5799a932462},
      {15, 0xa129ca6149be45e5},
  };
  for (const Case& c : cases) {
    std::string message;
    for (std::size_t i = 0; i < c.length; ++i) message += static_cast<char>(i);
    EXPECT_EQ(SipHash24(kVectorKey, message), c.hash) << c.length << " bytes";
  }
}

TEST(SipHash24, DependsOnTheKey) { EXPECT_NE(SipHash24(kVectorKey, "anchor"), SipHash24(HashKey{1, 2}, "anchor")); }

TEST(RandomHashKey, DrawsADifferentKeyEachTime) {
  kit::Result<HashKey> a = RandomHashKey();
  kit::Result<HashKey> b = RandomHashKey();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

// Names live in one vector, the table holds their indexes.
struct Names {
  std::vector<std::string> names;
  AnchorTable::NameOf name_of() const {
    return [this](std::size_t place) { return std::string_view(names[place]); };
  }
};

TEST(AnchorTable, FindsWhatWasInsertedAndReplaces) {
  Names n{{"a", "b", "a"}};
  AnchorTable table(kVectorKey, n.name_of());
  EXPECT_EQ(table.Find("a"), std::nullopt);
  table.Insert("a", 0);
  table.Insert("b", 1);
  table.Insert("a", 2);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.Find("a"), 2u);
  EXPECT_EQ(table.Find("b"), 1u);
  EXPECT_EQ(table.Find("c"), std::nullopt);
  // Growing keeps every name where it can be found.
  for (std::size_t i = 0; i < 1000; ++i) {
    n.names.push_back(std::string("x").append(std::to_string(i)));
    table.Insert(n.names.back(), n.names.size() - 1);
  }
  EXPECT_EQ(table.Find("x999"), n.names.size() - 1);
  EXPECT_EQ(table.Find("a"), 2u);
}

// The unkeyed hash that anchor tables used before, 32 bits of the standard
// library's string hash: anyone can find names that it puts into one run of
// slots, where every insertion walks the whole run.
std::uint32_t UnkeyedHash(std::string_view name) {
  std::size_t hash = std::hash<std::string_view>{}(name);
  auto folded = static_cast<std::uint32_t>(hash ^ hash >> 31 >> 1);
  return folded == 0 ? 1 : folded;
}

TEST(AnchorTable, NamesChosenToCollideCostAFewProbesEach) {
  // 40 000 names fill a table of 65 536 slots; these all start in its
  // first 10 000, which the unkeyed hash turns into about 10^9 probes.
  constexpr std::size_t kCount = 40'000;
  constexpr std::size_t kSlots = 65'536;
  Names n;
  for (std::uint64_t i = 0; n.names.size() < kCount; ++i) {
    std::string name = std::string("n").append(std::to_string(i));
    if ((UnkeyedHash(name) & (kSlots - 1)) < kCount / 4) n.names.push_back(std::move(name));
  }
  kit::Result<HashKey> key = RandomHashKey();
  ASSERT_TRUE(key);
  AnchorTable table(*key, n.name_of());
  table.Reserve(kCount);
  for (std::size_t i = 0; i < kCount; ++i) table.Insert(n.names[i], i);
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(table.Find(n.names[i]), i) << n.names[i];
  EXPECT_EQ(table.Find("absent"), std::nullopt);
  EXPECT_EQ(table.size(), kCount);
  // Random names at this load take about two probes per insertion and per
  // look-up; ten per name leaves room for any key.
  EXPECT_LE(table.probes(), 10 * 2 * kCount);
}

}  // namespace
}  // namespace envwright
