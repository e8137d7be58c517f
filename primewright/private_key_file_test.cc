// SPDX-License-Identifier: Apache-2.0
#include "primewright/private_key_file.h"

#include <gtest/gtest.h>

#include <array>

#include "common/testing/hex.h"
#include "common/testing/recording_writer.h"

namespace primewright {
namespace {

using kit::testing::Hex;
using kit::testing::RecordingWriter;

// A key made of small numbers in the order n, e, d, p, q, dp, dq, qinv; the
// encoder takes them as they come.
RsaKey SmallKey(const std::array<BN_ULONG, 8>& parts) {
  RsaKey key;
  kit::Bn* fields[] = {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dp, &key.dq, &key.qinv};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    fields[i]->reset(BN_new());
    BN_set_word(fields[i]->get(), parts[i]);
  }
  return key;
}

TEST(PrivateKeyFileTest, EncodesVersionZeroAndEightIntegersInTheirShortestForm) {
  struct Case {
    std::array<BN_ULONG, 8> parts;
    const char* der;
  } cases[] = {
      // The textbook key p = 61, q = 53, e = 17.
      {{3233, 17, 2753, 61, 53, 53, 49, 38},
       "301d"
       "020100"  // version 0
       "02020ca1"
       "020111"
       "02020ac1"
       "02013d"
       "020135"
       "020135"
       "020131"
       "020126"},
      // A set top bit takes a leading zero byte, 0x7f does not, zero is one
      // zero byte.
      {{0x80, 0, 0xff00, 1, 0x7f, 0x8000, 0x100, 0},
       "3021"
       "020100"
       "0202 0080"
       "020100"
       "0203 00ff00"
       "020101"
       "02017f"
       "0203 008000"
       "0202 0100"
       "020100"},
  };
  for (const Case& c : cases) {
    std::string expected(c.der);
    std::erase(expected, ' ');
    EXPECT_EQ(Hex(EncodeRsaPrivateKey(SmallKey(c.parts)).view()), expected);
  }
}

TEST(PrivateKeyFileTest, WritesOnePemBlockWithoutHeaders) {
  RecordingWriter out;
  ASSERT_TRUE(WriteRsaPrivateKeyFile(out, SmallKey({3233, 17, 2753, 61, 53, 53, 49, 38})));
  EXPECT_EQ(out.Text(),
            "-----BEGIN RSA PRIVATE KEY-----\n"
            "MB0CAQACAgyhAgERAgIKwQIBPQIBNQIBNQIBMQIBJg==\n"
            "-----END RSA PRIVATE KEY-----\n");
}

}  // namespace
}  // namespace primewright
