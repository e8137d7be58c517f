// SPDX-License-Identifier: Apache-2.0
#include "common/secret.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/heap_probe.h"

namespace kit {
namespace {

// Longer than any string keeps inside its own object, so it lives on the
// heap, where the probe sees the blocks given back.
const std::string kSecret = "9f8e7d6c5b4a39281706f5e4d3c2b1a0-machine";
const std::string kOtherSecret = "00112233445566778899aabbccddeeff-private";
// Made before any probe starts: a list built in the probe's own argument
// would free its copies of the secrets while the probe watches.
const std::vector<std::string> kJustTheSecret = {kSecret};
const std::vector<std::string> kBothSecrets = {kSecret, kOtherSecret};

// The ways a text outgrows its buffer, written once for std::string and for
// SecretString, whose members carry the same names.
struct Growth {
  const char* name;
  std::function<void(std::string&)> plain;
  std::function<void(SecretString&)> secret;
};

template <typename S>
void PushPastCapacity(S& s) {
  for (std::size_t cap = s.capacity(); s.size() <= cap;) s.push_back('x');
}

template <typename S>
void AppendPastCapacity(S& s) {
  s.append(std::string(s.capacity() + 1, 'x'));
}

template <typename S>
void ResizePastCapacity(S& s) {
  s.resize(s.capacity() + 1);
}

template <typename S>
void ReserveMore(S& s) {
  s.reserve(4 * s.capacity());
}

const Growth kGrowths[] = {
    {"push_back", PushPastCapacity<std::string>, PushPastCapacity<SecretString>},
    {"append", AppendPastCapacity<std::string>, AppendPastCapacity<SecretString>},
    {"resize", ResizePastCapacity<std::string>, ResizePastCapacity<SecretString>},
    {"reserve", ReserveMore<std::string>, ReserveMore<SecretString>},
};

TEST(SecretStringTest, GrowingWipesTheBufferLeftBehind) {
  for (const Growth& growth : kGrowths) {
    SCOPED_TRACE(growth.name);
    {
      // The fault guarded against: std::string gives back its old buffer
      // with the secret in it. This also shows the probe can see it.
      testing::HeapProbe probe(kJustTheSecret);
      std::string plain;
      plain.append(kSecret);
      growth.plain(plain);
      EXPECT_EQ(probe.FoundInFreedBlocks().size(), 1u);
      WipeString(plain);
    }
    testing::HeapProbe probe(kJustTheSecret);
    {
      SecretString secret;
      secret.append(kSecret);
      std::size_t before = secret.capacity();
      growth.secret(secret);
      EXPECT_GT(secret.capacity(), before);
      EXPECT_TRUE(secret.view().starts_with(kSecret));
      EXPECT_EQ(probe.FoundInFreedBlocks().size(), 0u) << "the grown-out-of buffer";
    }
    EXPECT_EQ(probe.FoundInFreedBlocks().size(), 0u) << "the last buffer";
  }
}

TEST(SecretStringTest, EveryBufferItHeldIsWipedWhenItGoesAway) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a copy of a view", [] { SecretString s{std::string_view(kSecret)}; }},
      {"an adopted string",
       [] {
         std::string text = kSecret;
         SecretString s(std::move(text));
         EXPECT_EQ(s.view(), kSecret);
       }},
      {"moved into another",
       [] {
         SecretString from{std::string_view(kSecret)};
         SecretString to(std::move(from));
         EXPECT_EQ(to.view(), kSecret);
       }},
      {"assigned over",
       [] {
         SecretString to{std::string_view(kOtherSecret)};
         to = SecretString{std::string_view(kSecret)};
         EXPECT_EQ(to.view(), kSecret);
       }},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    testing::HeapProbe probe(kBothSecrets);
    run();
    EXPECT_EQ(probe.FoundInFreedBlocks(), std::vector<std::string>{});
  }
}

TEST(SecretStringTest, AdoptingAShortStringWipesTheBytesTheMoveLeftInIt) {
  // Short enough to live inside the std::string object, where a move copies
  // the bytes and leaves them behind; the heap probe cannot see there.
  std::string text = "k3y!";
  ASSERT_LE(text.size(), std::string().capacity());
  SecretString secret(std::move(text));
  EXPECT_EQ(secret.view(), "k3y!");
  // The move writes an end mark over the first byte only.
  std::string_view left(text.data(), text.capacity());
  EXPECT_EQ(left.find("3y!"), std::string_view::npos);
}

}  // namespace
}  // namespace kit
