// SPDX-License-Identifier: Apache-2.0
#include "sealwright/distinguished_name.h"

#include "common/der.h"
#include "common/utf8.h"

namespace sealwright {
namespace {

namespace der = kit::der;

// A complete element with its own tag and length, so it is appended as it stands, without
// AppendHeader.
constexpr std::string_view kCommonNameOid = "\x06\x03\x55\x04\x03";

bool IsPrintableByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Bytes of 0x80 and above match neither the ranges nor this list, so non-ASCII text is never
  // printable.
  return std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
}

}  // namespace

bool IsPrintableString(std::string_view text) {
  for (char c : text) {
    if (!IsPrintableByte(c)) return false;
  }
  return true;
}

kit::Result<std::string> EncodeCommonNameOnlyName(std::string_view common_name) {
  std::uint8_t string_tag = der::kPrintableString;
  // Printable text is plain ASCII and so already valid UTF-8; only other text needs the check.
  if (!IsPrintableString(common_name)) {
    if (!kit::IsValidUtf8(common_name)) return kit::Fail("certificate name: common name is not valid UTF-8");
    string_tag = der::kUtf8String;
  }
  // A DER length precedes its content, so sizes are worked out from the inside and headers written
  // from the outside. "Signer" has 6 bytes: value 8, attribute 13, RDN 15, name 17, 19 in all.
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
