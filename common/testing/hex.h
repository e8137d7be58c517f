// SPDX-License-Identifier: Apache-2.0
// Bytes written as hex digits and back, for tables of expected encodings and
// for failure messages that show binary data.
#ifndef KIT_COMMON_TESTING_HEX_H_
#define KIT_COMMON_TESTING_HEX_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace kit::testing {

// `bytes` as lower-case hex, two digits per byte, nothing between them.
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// The bytes written as lower-case hex in `hex`; spaces and line feeds are
// ignored. Throws std::invalid_argument on any other character or an odd
// number of digits.
inline std::string FromHex(std::string_view hex) {
  std::string out;
  int pending = -1;
  for (char c : hex) {
    if (c == ' ' || c == '\n') continue;
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (v < 0) throw std::invalid_argument("FromHex: not a hex digit");
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<char>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("FromHex: odd number of digits");
  return out;
}

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_HEX_H_
