// SPDX-License-Identifier: Apache-2.0
#include "common/der.h"

namespace kit::der {
namespace {

// Writes DER elements into ordinary or secret strings and reads them back as views. The writers
// get their lengths from the same size functions that callers can use to reserve a buffer, so the
// two agree. Integers lose their leading zeros before they are measured and written. Reader holds
// the unread rest of its input, and Next moves past an element only after its checks pass, so a
// malformed one is not consumed. The contents it returns point into the caller's bytes, which must
// outlive them.
std::string_view StripLeadingZeros(std::string_view magnitude) {
  while (!magnitude.empty() && magnitude.front() == '\0') magnitude.remove_prefix(1);
  return magnitude;
}

}  // namespace

std::size_t LengthSize(std::size_t length) {
  if (length < 0x80) return 1;
  std::size_t bytes = 0;
  // One byte for the count plus the length's own bytes: 300 is 0x012c, which needs two, so the
  // result is 3.
  for (std::size_t n = length; n != 0; n >>= 8) ++bytes;
  return 1 + bytes;
}

namespace {

// One writer for both kinds of output, std::string and SecretString.
template <typename Out>
void AppendHeaderTo(Out& out, std::uint8_t tag, std::size_t length) {
  out.push_back(static_cast<char>(tag));
  if (length < 0x80) {
    out.push_back(static_cast<char>(length));
    return;
  }
  // Long form: the first octet carries the count with its top bit set, then the length follows,
  // high byte first. 300 becomes 82 01 2c.
  std::size_t bytes = LengthSize(length) - 1;
  out.push_back(static_cast<char>(0x80 | bytes));
  for (std::size_t i = bytes; i-- > 0;) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
}

template <typename Out>
void AppendUnsignedIntegerTo(Out& out, std::string_view magnitude) {
  magnitude = StripLeadingZeros(magnitude);
  std::size_t size = UnsignedIntegerContentSize(magnitude);
  AppendHeaderTo(out, kInteger, size);
  // The size exceeds the magnitude in two cases, and one 00 serves both: zero, now empty, becomes
  // 02 01 00, and 80 becomes 02 02 00 80, which keeps it from reading as negative.
  if (size > magnitude.size()) out.push_back('\0');
  out.append(magnitude);
}

}  // namespace

void AppendHeader(std::string& out, std::uint8_t tag, std::size_t length) { AppendHeaderTo(out, tag, length); }

void AppendHeader(SecretString& out, std::uint8_t tag, std::size_t length) { AppendHeaderTo(out, tag, length); }

std::size_t UnsignedIntegerContentSize(std::string_view magnitude) {
  magnitude = StripLeadingZeros(magnitude);
  if (magnitude.empty()) return 1;
  bool top_bit = (static_cast<unsigned char>(magnitude[0]) & 0x80) != 0;
  return magnitude.size() + (top_bit ? 1 : 0);
}

void AppendUnsignedInteger(std::string& out, std::string_view magnitude) { AppendUnsignedIntegerTo(out, magnitude); }

void AppendUnsignedInteger(SecretString& out, std::string_view magnitude) { AppendUnsignedIntegerTo(out, magnitude); }

std::string Element(std::uint8_t tag, std::string_view content) {
  std::string out;
  out.reserve(ElementSize(content.size()));
  AppendHeader(out, tag, content.size());
  out.append(content);
  return out;
}

Result<Tlv> Reader::Next() {
  if (rest_.size() < 2) return Fail("DER: truncated element");
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest_[i]); };
  std::uint8_t tag = byte(0);
  if ((tag & 0x1f) == 0x1f) return Fail("DER: high tag numbers are not supported");
  std::size_t length = byte(1);
  std::size_t header = 2;
  if (length == 0x80) return Fail("DER: indefinite length");
  if (length > 0x80) {
    std::size_t count = length & 0x7f;
    // At most four length bytes, so the shifts below cannot overflow.
    if (count > sizeof(std::size_t) || count > 4) return Fail("DER: length too large");
    if (rest_.size() < 2 + count) return Fail("DER: truncated length");
    if (byte(2) == 0) return Fail("DER: length not in shortest form");
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(2 + i);
    // Lengths under 128 belong in the short form: 81 7f is refused, 81 80 accepted.
    if (length < 0x80) return Fail("DER: length not in shortest form");
    header += count;
  }
  // The checks above ensure that the header fits, so this subtraction cannot wrap, whereas adding
  // a large length to the header size might.
  if (rest_.size() - header < length) return Fail("DER: truncated element");
  Tlv element{tag, rest_.substr(header, length)};
  rest_.remove_prefix(header + length);
  return element;
}

Result<std::string_view> Reader::Expect(std::uint8_t tag, std::string_view what) {
  auto element = Next();
  if (!element) return Fail(element.error().message + " (reading " + std::string(what) + ")");
  // Next has already moved past the element here, so a wrong tag still consumes it; PeekTag looks
  // without taking.
  if (element->tag != tag) return Fail("DER: unexpected element where " + std::string(what) + " belongs");
  return element->content;
}

Status CheckMinimalInteger(std::string_view content) {
  if (content.empty()) return Fail("DER: empty integer");
  if (content.size() > 1) {
    auto first = static_cast<unsigned char>(content[0]);
    auto second = static_cast<unsigned char>(content[1]);
    // The first byte is redundant when it merely repeats the sign bit of the second: 00 7f and ff
    // 80 are refused, while 00 80 and ff 7f need both bytes.
    if ((first == 0x00 && (second & 0x80) == 0) || (first == 0xff && (second & 0x80) != 0)) {
      return Fail("DER: integer not minimally encoded");
    }
  }
  return {};
}

}  // namespace kit::der
