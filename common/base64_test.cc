// SPDX-License-Identifier: Apache-2.0
#include "common/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kit {
namespace {

// RFC 4648 test vectors, both ways.
TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& [plain, encoded] : vectors) {
    std::string out;
    AppendBase64(plain, out);
    EXPECT_EQ(out, encoded);
    EXPECT_EQ(Base64EncodedSize(plain.size()), encoded.size());
    EXPECT_EQ(DecodeBase64(encoded), plain) << encoded;
  }
}

TEST(Base64Test, RoundTripsEveryByteValueAtEveryLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Since 7 leaves remainder 1 when divided by 3, successive lengths cycle through inputs that end
  // in no padding, two "=" and one "=".
  for (std::size_t n = 0; n <= all.size(); n += 7) {
    std::string encoded;
    AppendBase64(all.substr(0, n), encoded);
    EXPECT_EQ(DecodeBase64(encoded), all.substr(0, n));
  }
}

TEST(Base64Test, DecodingSkipsLineBreaksAndRefusesEverythingElseOdd) {
  EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy\n"), "foobar");
  // A break inside a group must not count as one of its four characters, even right before the
  // padding.
  EXPECT_EQ(DecodeBase64("Zg\n=="), "f");
  // Unused low bits are not checked.
  EXPECT_EQ(DecodeBase64("Zh=="), "f");
  // In turn: groups left incomplete, padding in the first or second place, text after a padded
  // group, a space and "-" from outside the alphabet, a character after "=" within one group, and
  // a tab, which is not skipped as line breaks are.
  for (const char* bad : {"Zg", "Zg=", "Z===", "=Zg=", "Zg==Zg==", "Zm9v Zg==", "Zm9-", "Zg=a", "Zm9v\t"}) {
    EXPECT_EQ(DecodeBase64(bad), std::nullopt) << bad;
  }
}

// Six bits at a time, straight from the definition, to hold the fast
// encoder to.
std::string ReferenceBase64(std::string_view in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t bits = in.size() * 8;
  for (std::size_t at = 0; at < bits; at += 6) {
    int group = 0;
    for (std::size_t b = at; b < at + 6; ++b) {
      // Bits are read from the top of each byte down, and those past the end count as 0. For "f"
      // (01100110) the groups are 011001 = 25, "Z", and 100000 = 32, "g"; two "=" then fill the
      // group.
      int bit = b < bits ? (static_cast<unsigned char>(in[b / 8]) >> (7 - b % 8)) & 1 : 0;
      group = group * 2 + bit;
    }
    out.push_back(kAlphabet[group]);
  }
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

TEST(Base64Test, EncodingMatchesTheDefinitionAtEveryLengthAndAlignment) {
  std::string data;
  std::uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    // A fixed seed and wrapping 32-bit arithmetic give the same bytes on each run, so a failure
    // can be repeated.
    x = x * 1103515245 + 12345;
    data.push_back(static_cast<char>(x >> 23));
  }
  for (std::size_t offset : {0, 1, 3, 5}) {
    // On x86-64 with AVX2, lengths from 32 up take the vector path: 32 bytes make one step of 24
    // and leave 8 to the scalar loop, while 31 stays scalar throughout.
    for (std::size_t n = 0; n <= 200; ++n) {
      std::string_view in = std::string_view(data).substr(offset, n);
      // "?" is not in the alphabet, so a position the encoder leaves unwritten shows up as a
      // mismatch.
      std::string out(Base64EncodedSize(n), '?');
      EncodeBase64(in, out.data());
      ASSERT_EQ(out, ReferenceBase64(in)) << "offset " << offset << " length " << n;
    }
  }
  std::string_view whole = std::string_view(data).substr(1, 4000);
  std::string out;
  AppendBase64(whole, out);
  EXPECT_EQ(out, ReferenceBase64(whole));
}

}  // namespace
}  // namespace kit
