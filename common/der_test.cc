// SPDX-License-Identifier: Apache-2.0
#include "common/der.h"

#include <gtest/gtest.h>

namespace kit::der {
namespace {

// Checks the DER writer and reader against exact bytes. Expected encodings are written as spaced
// hex, which Hex makes from the real output so that a mismatch can be read, while Bytes builds
// binary input from integers. The writer tests compare headers, integers and whole elements with
// their encodings, and the size functions with the bytes really produced. The reader tests walk a
// Reader through well-formed data and match the exact error text for malformed data.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The byte must be unsigned: a negative char would shift to a negative index. 0xc8 gives digits
  // 12 and 8, so "c8".
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(DerWriteTest, WritesLengthsInTheirShortestForm) {
  // The lengths sit on both sides of each change of form: 127 is the last to fit in one byte, 128
  // needs 0x81 and one more, 256 needs two more and 65536 three.
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "04 00"},         {127, "04 7f"},         {128, "04 81 80"},         {255, "04 81 ff"},
      {256, "04 82 01 00"}, {65535, "04 82 ff ff"}, {65536, "04 83 01 00 00"},
  };
  for (const auto& [length, hex] : cases) {
    std::string header;
    AppendHeader(header, kOctetString, length);
    EXPECT_EQ(Hex(header), hex) << length;
    EXPECT_EQ(ElementSize(length), header.size() + length) << length;
  }
}

TEST(DerWriteTest, WritesNonNegativeIntegersInTheirShortestForm) {
  // Leading zeros go first, then one comes back if the top bit is set, since the number would
  // otherwise read as negative: 00 00 80 shrinks to 80 and is written as 00 80. An empty magnitude
  // is zero and still takes one content byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", "02 01 00"},
      {Bytes({0, 0}), "02 01 00"},
      {Bytes({0x7f}), "02 01 7f"},
      {Bytes({0x80}), "02 02 00 80"},
      {Bytes({0, 0, 0x80}), "02 02 00 80"},
      {Bytes({0, 1, 0}), "02 02 01 00"},
      {Bytes({0xff, 0xff}), "02 03 00 ff ff"},
  };
  for (const auto& [magnitude, hex] : cases) {
    // The "x" already in the string shows that the call appends; the checks leave it out.
    std::string out = "x";
    AppendUnsignedInteger(out, magnitude);
    EXPECT_EQ(Hex(out.substr(1)), hex) << Hex(magnitude);
    // The 2 is the tag and a single length byte, enough because each content here is under 128
    // bytes.
    EXPECT_EQ(UnsignedIntegerContentSize(magnitude) + 2, out.size() - 1) << Hex(magnitude);
  }
}

TEST(DerWriteTest, ElementWrapsContentWithItsHeader) {
  EXPECT_EQ(Hex(Element(kSequence, "")), "30 00");
  EXPECT_EQ(Hex(Element(kUtf8String, "ab")), "0c 02 61 62");
  std::string long_content(200, 'x');
  EXPECT_EQ(Element(kSequence, long_content), Bytes({0x30, 0x81, 0xc8}) + long_content);
}

TEST(DerReaderTest, WalksElementsInOrder) {
  std::string long_content(300, 'y');
  // Three elements back to back: the integer 5, an empty sequence, and an octet string whose
  // length 0x012c is 300.
  std::string data = Bytes({0x02, 0x01, 0x05, 0x30, 0x00, 0x04, 0x82, 0x01, 0x2c}) + long_content;
  Reader reader(data);
  auto first = reader.Expect(kInteger, "first");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, Bytes({5}));
  ASSERT_FALSE(reader.empty());
  // Peeking must not consume anything: the Next below still returns this sequence.
  EXPECT_EQ(reader.PeekTag(), kSequence);
  auto second = reader.Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->tag, kSequence);
  EXPECT_EQ(second->content, "");
  auto third = reader.Expect(kOctetString, "third");
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, long_content);
  EXPECT_TRUE(reader.empty());
}

TEST(DerReaderTest, RefusesMalformedAndNonMinimalHeaders) {
  // Each input breaks one rule. 81 05 has all five content bytes, so only its length form is
  // refused, and 82 00 80 spells 128, which fits in 81 80. Four length bytes are accepted and fail
  // for want of content, while five are refused outright.
  const std::pair<std::string, std::string> cases[] = {
      {"", "DER: truncated element"},
      {Bytes({0x30}), "DER: truncated element"},
      {Bytes({0x30, 0x02, 0x05}), "DER: truncated element"},
      {Bytes({0x30, 0x80, 0x00, 0x00}), "DER: indefinite length"},
      {Bytes({0x30, 0x81, 0x05, 1, 2, 3, 4, 5}), "DER: length not in shortest form"},
      {Bytes({0x30, 0x82, 0x00, 0x80}), "DER: length not in shortest form"},
      {Bytes({0x30, 0x82, 0x01}), "DER: truncated length"},
      {Bytes({0x30, 0x85, 0x01, 0x00, 0x00, 0x00, 0x00}), "DER: length too large"},
      {Bytes({0x30, 0x84, 0xff, 0xff, 0xff, 0xff, 0x00}), "DER: truncated element"},
      {Bytes({0x1f, 0x81, 0x01, 0x00}), "DER: high tag numbers are not supported"},
  };
  for (const auto& [data, message] : cases) {
    Reader reader(data);
    auto element = reader.Next();
    ASSERT_FALSE(element) << Hex(data);
    EXPECT_EQ(element.error().message, message) << Hex(data);
  }
}

TEST(DerReaderTest, ExpectNamesWhatWasWanted) {
  std::string data = Bytes({0x04, 0x00});
  // The element is well formed, so only its tag can cause the failure.
  Reader wrong_tag(data);
  auto element = wrong_tag.Expect(kInteger, "modulus");
  ASSERT_FALSE(element);
  EXPECT_EQ(element.error().message, "DER: unexpected element where modulus belongs");

  Reader truncated(Bytes({0x02}));
  element = truncated.Expect(kInteger, "modulus");
  ASSERT_FALSE(element);
  EXPECT_EQ(element.error().message, "DER: truncated element (reading modulus)");
}

TEST(DerIntegerTest, AcceptsOnlyMinimalTwosComplement) {
  // The first nine bits must not all be equal, or the first byte adds nothing. 00 80 needs its
  // zero because 80 alone is -128, but 00 7f does not; ff 7f is -129 and needs both bytes, but ff
  // 80 is -128 again.
  const std::pair<std::string, bool> minimal[] = {
      {Bytes({0x00}), true},
      {Bytes({0x7f}), true},
      {Bytes({0x00, 0x80}), true},
      {Bytes({0xff}), true},
      {Bytes({0x80}), true},
      {Bytes({0xff, 0x7f}), true},
      {Bytes({0x00, 0x7f}), false},
      {Bytes({0x00, 0x00}), false},
      {Bytes({0xff, 0x80}), false},
      {Bytes({0xff, 0xff}), false},
      {"", false},
  };
  for (const auto& [content, ok] : minimal) {
    EXPECT_EQ(CheckMinimalInteger(content).has_value(), ok) << Hex(content);
  }
  EXPECT_TRUE(IsNegative(Bytes({0x80})));
  EXPECT_TRUE(IsNegative(Bytes({0xff, 0x7f})));
  EXPECT_FALSE(IsNegative(Bytes({0x00, 0x80})));
  EXPECT_FALSE(IsNegative(Bytes({0x7f})));
}

}  // namespace
}  // namespace kit::der
