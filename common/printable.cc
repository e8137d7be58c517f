// SPDX-License-Identifier: Apache-2.0
#include "common/printable.h"

#include "common/output.h"

namespace kit {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Hands `emit` the escaped text piece by piece: runs of ordinary bytes as
// they stand, so that a long name costs one piece, and one escape for each
// control character. Needs no memory of its own. Stops early, returning
// false, when `emit` does.
template <typename Emit>
bool EmitPrintable(std::string_view text, Emit&& emit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  while (!text.empty()) {
    std::size_t plain = 0;
    while (plain < text.size() && !IsControl(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain > 0 && !emit(text.substr(0, plain))) return false;
    text.remove_prefix(plain);
    if (text.empty()) break;
    auto c = static_cast<unsigned char>(text.front());
    text.remove_prefix(1);
    char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
    std::string_view piece(escape, sizeof escape);
    switch (c) {
      case '\n': piece = "\\n"; break;
      case '\t': piece = "\\t"; break;
      case '\r': piece = "\\r"; break;
      default: break;
    }
    if (!emit(piece)) return false;
  }
  return true;
}

}  // namespace

void AppendPrintable(std::string& out, std::string_view text) {
  EmitPrintable(text, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendPrintable(out, text);
  return out;
}

bool WritePrintable(int fd, std::string_view text) noexcept {
  return EmitPrintable(text, [fd](std::string_view piece) { return WriteAllWithoutMemory(fd, piece); });
}

}  // namespace kit
