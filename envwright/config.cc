#include "envwright/config.h"

#include <array>
#include <string_view>
#include <utility>

#include "envwright/export_line.h"

namespace envwright {
namespace {

// The colour variables, in the order the application reads them.
constexpr std::array<std::pair<std::string_view, std::string ThemeImpl::*>, 8> kColours{{
    {"COLOR_OVERRIDE_RGB_ACCENT_1", &ThemeImpl::RgbAccent1},
    {"COLOR_OVERRIDE_RGB_BACKGROUND_ACCENT_1", &ThemeImpl::RgbBackgroundAccent1},
    {"COLOR_OVERRIDE_RGB_BACKGROUND_GRADIENT_START", &ThemeImpl::RgbBackgroundGradientStart},
    {"COLOR_OVERRIDE_RGB_BUTTON_1", &ThemeImpl::RgbButton1},
    {"COLOR_OVERRIDE_RGB_BUTTON_2", &ThemeImpl::RgbButton2},
    {"COLOR_OVERRIDE_RGB_LINK_1", &ThemeImpl::RgbLink1},
    {"COLOR_OVERRIDE_RGB_LINK_2", &ThemeImpl::RgbLink2},
    {"COLOR_OVERRIDE_RGB_LINK_LIGHT", &ThemeImpl::RgbLinkLight},
}};

}  // namespace

kit::Result<std::vector<std::string>> ThemeImpl::GetEnvVars() const {
  std::vector<std::string> lines;
  for (const auto& [variable, field] : kColours) {
    const std::string& value = this->*field;
    if (!value.empty()) lines.push_back(ExportLine(variable, value));
  }
  return lines;
}

}  // namespace envwright
