// SPDX-License-Identifier: Apache-2.0
// Reads every export line back the way a shell reads a double-quoted word
// and requires the original value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "envwright/export_line.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// Inside double quotes a backslash quotes only \ " $ ` (and a line feed,
// which the writer never puts behind one); an unescaped " $ or ` would end
// the word or start an expansion.
std::string ShellUnquote(std::string_view quoted) {
  std::string value;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    Require(c != '"' && c != '$' && c != '`');
    if (c == '\\') {
      Require(i + 1 < quoted.size());
      char next = quoted[i + 1];
      if (next == '\\' || next == '"' || next == '$' || next == '`') {
        value.push_back(next);
        ++i;
        continue;
      }
      Require(next != '\n');
    }
    value.push_back(c);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  std::string line = envwright::ExportLine("VALUE", value);
  constexpr std::string_view kHead = "export VALUE=\"";
  Require(line.starts_with(kHead) && line.size() > kHead.size() && line.back() == '"');
  std::string_view quoted(line);
  quoted.remove_prefix(kHead.size());
  quoted.remove_suffix(1);
  Require(ShellUnquote(quoted) == value);
  return 0;
}
