// SPDX-License-Identifier: Apache-2.0
#include "envwright/export_line.h"

#include "common/huge_pages.h"

namespace envwright {
namespace {

constexpr std::string_view kExport = "export ";

bool NeedsBackslash(char c) { return c == '\\' || c == '"' || c == '$' || c == '`'; }

// Where the next character that needs a backslash stands, or the end.
std::size_t NextSpecial(std::string_view value, std::size_t from) {
  while (from < value.size() && !NeedsBackslash(value[from])) ++from;
  return from;
}

}  // namespace

std::string OpenExportLine(std::string_view name, std::size_t value_size) {
  std::string line;
  line.reserve(kExport.size() + name.size() + 2 + value_size + 1);
  // A logo's line is many megabytes.
  kit::PreferHugePages(line.data(), line.capacity());
  line.append(kExport).append(name).append("=\"");
  return line;
}

void CloseExportLine(std::string& line) { line.push_back('"'); }

std::size_t EscapedSize(std::string_view value) {
  std::size_t size = value.size();
  for (char c : value) size += NeedsBackslash(c) ? 1 : 0;
  return size;
}

void AppendEscaped(std::string& line, std::string_view value) {
  // Runs without a special character go across whole: a value may be many
  // megabytes long.
  for (std::size_t at = 0; at < value.size();) {
    std::size_t special = NextSpecial(value, at);
    line.append(value.substr(at, special - at));
    if (special == value.size()) break;
    line.push_back('\\');
    line.push_back(value[special]);
    at = special + 1;
  }
}

std::string ExportLine(std::string_view name, std::string_view value) {
  std::string line = OpenExportLine(name, EscapedSize(value));
  AppendEscaped(line, value);
  CloseExportLine(line);
  return line;
}

}  // namespace envwright
