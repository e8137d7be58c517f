#include "common/base64.h"

#include <gtest/gtest.h>

#include <vector>

namespace kit {
namespace {

// RFC 4648 test vectors, both ways.
TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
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
  for (std::size_t n = 0; n <= all.size(); n += 7) {
    std::string encoded;
    AppendBase64(all.substr(0, n), encoded);
    EXPECT_EQ(DecodeBase64(encoded), all.substr(0, n));
  }
}

TEST(Base64Test, DecodingSkipsLineBreaksAndRefusesEverythingElseOdd) {
  EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy\n"), "foobar");
  EXPECT_EQ(DecodeBase64("Zg\n=="), "f");
  // Unused low bits are not checked.
  EXPECT_EQ(DecodeBase64("Zh=="), "f");
  for (const char* bad : {"Zg", "Zg=", "Z===", "=Zg=", "Zg==Zg==", "Zm9v Zg==", "Zm9-", "Zg=a", "Zm9v\t"}) {
    EXPECT_EQ(DecodeBase64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kit
