// SPDX-License-Identifier: Apache-2.0
#include "envwright/json/case_fold.h"

namespace envwright {
namespace {

// U+212A KELVIN SIGN and U+017F LATIN SMALL LETTER LONG S are the only
// characters outside ASCII whose simple case folding is an ASCII letter.
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
constexpr std::string_view kLongS = "\xC5\xBF";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool FoldedEquals(std::string_view key, std::string_view name) {
  size_t at = 0;
  for (const char want : name) {
    const std::string_view rest = key.substr(at);
    if (!rest.empty() && AsciiLower(rest.front()) == want) {
      at += 1;
    } else if (want == 'k' && rest.starts_with(kKelvinSign)) {
      at += kKelvinSign.size();
    } else if (want == 's' && rest.starts_with(kLongS)) {
      at += kLongS.size();
    } else {
      return false;
    }
  }
  return at == key.size();
}

}  // namespace envwright
