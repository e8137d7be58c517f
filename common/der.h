// SPDX-License-Identifier: Apache-2.0
// Distinguished Encoding Rules (X.690): the few pieces the kit's key and
// certificate formats need, written and read strictly.
#ifndef KIT_COMMON_DER_H_
#define KIT_COMMON_DER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "common/status.h"

namespace kit::der {

inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kObjectIdentifier = 0x06;
inline constexpr std::uint8_t kUtf8String = 0x0c;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;

// --- Writing. Sizes can be computed before anything is written, so that a
// buffer for secret material is allocated once and never copied.

// Bytes taken by the length octets for `length` content bytes.
std::size_t LengthSize(std::size_t length);

// Bytes taken by a whole element with `length` content bytes.
inline std::size_t ElementSize(std::size_t length) { return 1 + LengthSize(length) + length; }

// Appends tag and length octets (shortest form).
void AppendHeader(std::string& out, std::uint8_t tag, std::size_t length);
void AppendHeader(SecretString& out, std::uint8_t tag, std::size_t length);

// Content bytes of the INTEGER for a non-negative number given as big-endian
// magnitude bytes (leading zero bytes allowed, empty means zero).
std::size_t UnsignedIntegerContentSize(std::string_view magnitude);

// Appends the INTEGER for a non-negative number: shortest two's complement,
// a leading 00 when the top bit would be set, and 00 for zero.
void AppendUnsignedInteger(std::string& out, std::string_view magnitude);
void AppendUnsignedInteger(SecretString& out, std::string_view magnitude);

// Returns tag, length and `content` as one element.
std::string Element(std::uint8_t tag, std::string_view content);

// --- Reading.

struct Tlv {
  std::uint8_t tag = 0;
  std::string_view content;
};

// Walks the elements of a byte string in order. Only low-tag-number forms
// and definite lengths in their shortest form are accepted.
class Reader {
 public:
  explicit Reader(std::string_view data) : rest_(data) {}

  bool empty() const { return rest_.empty(); }
  // The tag of the next element; requires !empty().
  std::uint8_t PeekTag() const { return static_cast<std::uint8_t>(rest_[0]); }

  // Takes the next element, or fails if it is malformed or truncated.
  Result<Tlv> Next();
  // Takes the next element and checks its tag.
  Result<std::string_view> Expect(std::uint8_t tag, std::string_view what);

 private:
  std::string_view rest_;
};

// Checks that `content` is a minimal two's-complement INTEGER encoding.
Status CheckMinimalInteger(std::string_view content);

// True when the INTEGER `content` (already checked minimal) is negative.
inline bool IsNegative(std::string_view content) {
  return !content.empty() && (static_cast<unsigned char>(content[0]) & 0x80) != 0;
}

}  // namespace kit::der

#endif  // KIT_COMMON_DER_H_
