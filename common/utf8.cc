// SPDX-License-Identifier: Apache-2.0
#include "common/utf8.h"

namespace kit {
namespace {

bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

std::size_t Utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  // Past the end this yields 0, which no continuation range admits, so a cut-off sequence fails
  // the range checks: E2 82 has byte(2) == 0 and gives 0.
  const auto byte = [s](std::size_t i) -> unsigned char { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  unsigned char lo = 0x80;  // range of the second byte
  unsigned char hi = 0xBF;
  std::size_t length = 0;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    // E0 80 to E0 9F would encode values below U+0800, which fit in two bytes.
    length = 3, lo = 0xA0;
  } else if (lead == 0xED) {
    // ED A0 would start the surrogates at U+D800.
    length = 3, hi = 0x9F;
  } else if (InRange(lead, 0xE1, 0xEF)) {
    length = 3;
  } else if (lead == 0xF0) {
    length = 4, lo = 0x90;
  } else if (lead == 0xF4) {
    // F4 90 would start at U+110000.
    length = 4, hi = 0x8F;
  } else if (InRange(lead, 0xF1, 0xF3)) {
    length = 4;
  } else {
    return 0;
  }
  if (!InRange(byte(1), lo, hi)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!InRange(byte(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = Utf8SequenceLength(s);
    if (n == 0) return false;
    // n is at least 1 here, so the loop ends.
    s.remove_prefix(n);
  }
  return true;
}

}  // namespace kit
