// SPDX-License-Identifier: Apache-2.0
#include "envwright/config.h"

#include "envwright/export_line.h"

namespace envwright {

// Each colour is read through its member pointer in kThemeColours, so that table sets the line
// order; empty values add no line.
kit::Result<std::vector<std::string>> ThemeImpl::GetEnvVars() const {
  std::vector<std::string> lines;
  for (const ThemeColour& colour : kThemeColours) {
    const std::string& value = this->*colour.field;
    if (!value.empty()) lines.push_back(ExportLine(colour.variable, value));
  }
  return lines;
}

}  // namespace envwright
