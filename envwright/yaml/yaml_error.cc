// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_error.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace envwright {

namespace {

// Builds one-line messages that name a 1-based line. YamlSyntaxError chooses where the line comes
// from by the kind of failure: YamlLineAtOffset counts it from the input for reader errors, and
// libyaml's mark gives it for the rest.
std::string LineText(std::size_t line) { return "on line " + std::to_string(line); }

}  // namespace

std::size_t YamlLineAtOffset(std::string_view bytes, std::size_t offset, yaml_encoding_t encoding) {
  offset = std::min(offset, bytes.size());
  const bool utf16 = encoding == YAML_UTF16LE_ENCODING || encoding == YAML_UTF16BE_ENCODING;
  const std::size_t width = utf16 ? 2 : 1;
  auto unit = [&](std::size_t i) -> unsigned {
    auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    if (!utf16) return b(i);
    return encoding == YAML_UTF16LE_ENCODING ? b(i) | b(i + 1) << 8 : b(i) << 8 | b(i + 1);
  };
  std::size_t line = 1;
  for (std::size_t i = 0; i + width <= offset; i += width) {
    unsigned u = unit(i);
    bool lf_follows = i + 2 * width <= offset && unit(i + width) == '\n';
    if (u == '\n' || (u == '\r' && !lf_follows)) {
      ++line;
    } else if (utf16 && (u == 0x85 || u == 0x2028 || u == 0x2029)) {
      // UTF-16 holds each of these breaks in one unit, while UTF-8 needs the two- and three-byte
      // matches below.
      ++line;
    } else if (!utf16 && u == 0xC2 && i + 1 < offset && unit(i + 1) == 0x85) {
      ++line;
    } else if (!utf16 && u == 0xE2 && i + 2 < offset && unit(i + 1) == 0x80 &&
               (unit(i + 2) == 0xA8 || unit(i + 2) == 0xA9)) {
      ++line;
    }
  }
  return line;
}

kit::Error YamlSyntaxError(const yaml_parser_t& p, std::string_view bytes) {
  std::string problem = p.problem != nullptr ? p.problem : "unknown problem";
  switch (p.error) {
    case YAML_MEMORY_ERROR: throw std::bad_alloc();
    case YAML_READER_ERROR: {
      // The reader marks no line, only the offset of the byte it refused.
      std::string text =
          "YAML syntax error " + LineText(YamlLineAtOffset(bytes, p.problem_offset, p.encoding)) + ": " + problem;
      // libyaml sets -1 when there is no value to show.
      if (p.problem_value != -1) {
        char value[32];
        // Two digits are a minimum: 0x5 prints as 0x05, and 0xDC00 keeps all four.
        std::snprintf(value, sizeof value, " (0x%02X)", static_cast<unsigned>(p.problem_value));
        text += value;
      }
      return kit::Error{std::move(text)};
    }
    default: {
      std::string text = "YAML syntax error " + LineText(YamlMarkLine(p.problem_mark)) + ": " + problem;
      if (p.context != nullptr) {
        text += " (" + std::string(p.context) + " from line " + std::to_string(YamlMarkLine(p.context_mark)) + ")";
      }
      return kit::Error{std::move(text)};
    }
  }
}

kit::Error YamlDocumentError(std::size_t line, std::string_view problem) {
  return kit::Error{"YAML error " + LineText(line) + ": " + std::string(problem)};
}

}  // namespace envwright
