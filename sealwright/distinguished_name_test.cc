// SPDX-License-Identifier: Apache-2.0
#include "sealwright/distinguished_name.h"

#include <gtest/gtest.h>

#include "common/der.h"
#include "common/testing/hex.h"

namespace sealwright {
namespace {

using kit::testing::FromHex;
using kit::testing::Hex;

TEST(EncodeCommonNameOnlyNameTest, WritesTheKnownNamesExactly) {
  // The underscore is not a PrintableString character, so the second name gets tag 0c where the
  // first has 13.
  const std::pair<std::string, std::string> cases[] = {
      {"Signer", "30 11 31 0f 30 0d 06 03 55 04 03 13 06 53 69 67 6e 65 72"},
      {"signer_1", "30 13 31 11 30 0f 06 03 55 04 03 0c 08 73 69 67 6e 65 72 5f 31"},
  };
  for (const auto& [name, hex] : cases) {
    auto encoded = EncodeCommonNameOnlyName(name);
    ASSERT_TRUE(encoded) << name;
    EXPECT_EQ(Hex(*encoded), Hex(FromHex(hex))) << name;
  }
}

// The string type is the tag byte just before the value, which ends the Name.
unsigned char StringTag(const std::string& name_der, std::size_t value_size) {
  // The header takes two bytes below 128, tag and length, and three from 128 to 255, so
  // `value_size` must stay under 256. For "Signer", 19 - 6 - 2 gives index 11, the byte 13.
  return static_cast<unsigned char>(name_der[name_der.size() - value_size - (value_size < 128 ? 2 : 3)]);
}

TEST(EncodeCommonNameOnlyNameTest, ChoosesPrintableStringOnlyForItsOwnCharacters) {
  // The first row holds all the allowed punctuation and the ends of the letter and digit ranges. A
  // single character outside the set is enough to change the type of the whole value.
  const std::pair<std::string, unsigned char> cases[] = {
      {"AZaz09 '()+,-./:=?", kit::der::kPrintableString},
      {"a b", kit::der::kPrintableString},
      {"a*b", kit::der::kUtf8String},
      {"a&b", kit::der::kUtf8String},
      {"a@b", kit::der::kUtf8String},
      {"a_b", kit::der::kUtf8String},
      {"a\"b", kit::der::kUtf8String},
      {"a\tb", kit::der::kUtf8String},
      {"Zoë", kit::der::kUtf8String},
      {"署名者", kit::der::kUtf8String},
      {"\xf0\x9f\x94\x8f", kit::der::kUtf8String},
  };
  for (const auto& [name, tag] : cases) {
    auto encoded = EncodeCommonNameOnlyName(name);
    ASSERT_TRUE(encoded) << name;
    // size() counts bytes, as the DER length does: the three characters of "署名者" are 9 bytes.
    EXPECT_EQ(StringTag(*encoded, name.size()), tag) << name;
    EXPECT_TRUE(encoded->ends_with(name)) << name;
  }
}

TEST(EncodeCommonNameOnlyNameTest, WritesALongNameWholeWithLongFormLengths) {
  // 200 bytes need a long-form length at every level, and the distinct first and last letters
  // expose a value that is shifted or cut.
  std::string name(200, 'x');
  name[0] = 'A';
  name[199] = 'Z';
  auto encoded = EncodeCommonNameOnlyName(name);
  ASSERT_TRUE(encoded);
  // The value takes 203 bytes with its header, the attribute 208 (d0), the RDN 211 (d3) and the
  // name 214 (d6). These headers and the attribute's identifier fill the first 17 bytes.
  EXPECT_EQ(Hex(encoded->substr(0, 17)), Hex(FromHex("30 81 d6 31 81 d3 30 81 d0 06 03 55 04 03 13 81 c8")));
  EXPECT_EQ(encoded->substr(17), name);
}

TEST(EncodeCommonNameOnlyNameTest, RefusesTextThatIsNotUtf8) {
  const char* cases[] = {
      "\xff",              // never valid
      "Signer\x80",        // a lone continuation byte
      "\xc0\xaf",          // overlong '/'
      "\xe0\x80\xaf",      // overlong, three bytes
      "\xed\xa0\x80",      // a surrogate half
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "caf\xc3",           // cut off
      "\xe2\x82",          // cut off
  };
  for (const char* name : cases) {
    auto encoded = EncodeCommonNameOnlyName(name);
    // Shown in hex because the raw bytes would not be readable text in the test log.
    ASSERT_FALSE(encoded) << Hex(name);
    EXPECT_EQ(encoded.error().message, "certificate name: common name is not valid UTF-8");
  }
}

}  // namespace
}  // namespace sealwright
