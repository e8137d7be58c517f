#include "sealwright/distinguished_name.h"

#include "common/der.h"

namespace sealwright {
namespace {

namespace der = kit::der;

constexpr std::string_view kCommonNameOid = "\x06\x03\x55\x04\x03";

// Length of the well-formed sequence at the start of `s`, or 0.
std::size_t Utf8SequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto continuation = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xc0) == 0x80; };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return continuation(1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xe0 && byte(1) < 0xa0) return 0;   // overlong
    if (lead == 0xed && byte(1) >= 0xa0) return 0;  // surrogate half
    return 3;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xf0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xf4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool IsPrintableByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool IsPrintableString(std::string_view text) {
  for (char c : text) {
    if (!IsPrintableByte(c)) return false;
  }
  return true;
}

kit::Result<std::string> EncodeCommonNameOnlyName(std::string_view common_name) {
  std::uint8_t string_tag = der::kPrintableString;
  if (!IsPrintableString(common_name)) {
    if (!IsValidUtf8(common_name)) return kit::Fail("certificate name: common name is not valid UTF-8");
    string_tag = der::kUtf8String;
  }
  std::size_t value_size = der::ElementSize(common_name.size());
  std::size_t attribute_size = kCommonNameOid.size() + value_size;
  std::size_t rdn_size = der::ElementSize(attribute_size);
  std::size_t name_size = der::ElementSize(rdn_size);

  std::string name;
  name.reserve(der::ElementSize(name_size));
  der::AppendHeader(name, der::kSequence, name_size);
  der::AppendHeader(name, der::kSet, rdn_size);
  der::AppendHeader(name, der::kSequence, attribute_size);
  name.append(kCommonNameOid);
  der::AppendHeader(name, string_tag, common_name.size());
  name.append(common_name);
  return name;
}

}  // namespace sealwright
