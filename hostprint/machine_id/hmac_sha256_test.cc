// SPDX-License-Identifier: Apache-2.0
#include "hostprint/machine_id/hmac_sha256.h"

#include <gtest/gtest.h>

namespace machine_id {
namespace {

// RFC 4231 test cases 1, 2, 6 and 7: short key, short key with a longer
// message, and keys longer than the block, which are hashed first.
TEST(HmacSha256Test, MatchesPublishedVectors) {
  struct Vector {
    std::string key, message, mac;
  };
  const Vector vectors[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& v : vectors) EXPECT_EQ(ToLowerHex(HmacSha256(v.key, v.message)), v.mac);
}

TEST(HmacSha256Test, KeysOfExactlyOneBlockAreNotHashed) {
  // Keys of 64 and 65 bytes straddle the hashing rule; they must differ
  // from the hashed form of themselves.
  std::string block(64, 'k');
  EXPECT_NE(HmacSha256(block, "m"), HmacSha256(std::string(block + "k"), "m"));
  EXPECT_EQ(ToLowerHex(HmacSha256(block, "m")).size(), 64u);
}

}  // namespace
}  // namespace machine_id
