// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the JSON reader. Beyond not crashing, it checks
// that every error is one printable line, that every decoded text is valid
// UTF-8, and that the reader agrees with an independent JSON parser on which
// documents are well-formed wherever the two are meant to agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "envwright/json/json_reader.h"

namespace {

// Decodes code points one at a time and checks each against the ranges
// Unicode allows, independently of how the reader validates.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t code_point = lead;
    uint32_t minimum = 0;
    if (lead >= 0xF0 && lead < 0xF8) {
      length = 4, code_point = lead & 0x07u, minimum = 0x10000;
    } else if (lead >= 0xE0) {
      length = 3, code_point = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xC0) {
      length = 2, code_point = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0x80) {
      return false;
    }
    if (lead >= 0xF8 || text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code_point = code_point << 6 | (next & 0x3Fu);
    }
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool IsPrintableLine(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return IsValidUtf8(text);
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// Walks the sections of `config` that are present, as the key table lays
// them out, so that a key added to the table is checked here too.
void RequireValidTexts(envwright::Config& config, envwright::ConfigSection section = envwright::ConfigSection::kRoot) {
  for (const envwright::ConfigKey& key : envwright::KeysOf(section)) {
    switch (key.kind) {
      case envwright::ConfigKind::kText: Require(IsValidUtf8(key.text(config))); break;
      case envwright::ConfigKind::kTextList:
        if (const auto& list = key.list(config)) {
          for (std::string_view entry : *list) Require(IsValidUtf8(entry));
        }
        break;
      case envwright::ConfigKind::kSection:
        if (key.present(config)) RequireValidTexts(config, key.child);
        break;
    }
  }
}

// The other parser rejects, by design, some documents the reader accepts:
// those with escaped surrogates (it refuses lone ones), numbers beyond a
// double's range, or invalid UTF-8 inside strings.
bool OtherParserMayRejectWellFormed(std::string_view text) {
  if (text.find("\\u") != std::string_view::npos || !IsValidUtf8(text)) return true;
  size_t digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    digits = digit ? digits + 1 : 0;
    if (digits >= 300) return true;
    if (digit && i + 1 < text.size() && (text[i + 1] == 'e' || text[i + 1] == 'E')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  envwright::Config config;
  const kit::Status status = envwright::DecodeJson(text, config);

  const bool syntax_error = !status && status.error().message.starts_with("JSON syntax error at line ");
  if (status) {
    RequireValidTexts(config);
  } else {
    Require(IsPrintableLine(status.error().message));
    Require(syntax_error || status.error().message.starts_with("cannot decode "));
  }
  if (syntax_error) Require(!config.Enterprise);

  // The other parser skips a leading byte-order mark and takes a NUL
  // outside strings for the end of input; the reader refuses both.
  const bool other_accepts = nlohmann::json::accept(text.begin(), text.end());
  if (other_accepts && !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos) {
    Require(!syntax_error);
  }
  if (!other_accepts && !OtherParserMayRejectWellFormed(text)) Require(syntax_error);
  return 0;
}
