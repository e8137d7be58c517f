#include "envwright/export_line.h"

namespace envwright {
namespace {

constexpr std::string_view kExport = "export ";

bool NeedsBackslash(char c) { return c == '\\' || c == '"' || c == '$' || c == '`'; }

}  // namespace

std::string OpenExportLine(std::string_view name, std::size_t value_size) {
  std::string line;
  line.reserve(kExport.size() + name.size() + 2 + value_size + 1);
  line.append(kExport).append(name).append("=\"");
  return line;
}

void CloseExportLine(std::string& line) { line.push_back('"'); }

std::string ExportLine(std::string_view name, std::string_view value) {
  std::string line = OpenExportLine(name, value.size());
  for (char c : value) {
    if (NeedsBackslash(c)) line.push_back('\\');
    line.push_back(c);
  }
  CloseExportLine(line);
  return line;
}

}  // namespace envwright
