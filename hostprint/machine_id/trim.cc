// SPDX-License-Identifier: Apache-2.0
#include "hostprint/machine_id/trim.h"

#include <array>

namespace machine_id {
namespace {

// UTF-8 encodings of the non-ASCII White_Space characters. Each starts with
// a lead byte followed only by continuation bytes, so finding one at an end
// of the text is the same as decoding the character there.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool IsAsciiSpace(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

// Length of the white-space character at the front of `s`, or 0.
std::size_t LeadingSpace(std::string_view s) {
  if (s.empty()) return 0;
  if (IsAsciiSpace(s.front())) return 1;
  for (std::string_view w : kWideSpaces) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

// Length of the white-space character at the back of `s`, or 0.
std::size_t TrailingSpace(std::string_view s) {
  if (s.empty()) return 0;
  if (IsAsciiSpace(s.back())) return 1;
  for (std::string_view w : kWideSpaces) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

}  // namespace

std::string_view TrimMachineId(std::string_view text) {
  while (text.starts_with('\n')) text.remove_prefix(1);
  while (text.ends_with('\n')) text.remove_suffix(1);
  while (std::size_t n = LeadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = TrailingSpace(text)) text.remove_suffix(n);
  return text;
}

}  // namespace machine_id
