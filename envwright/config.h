// SPDX-License-Identifier: Apache-2.0
// The records of the administrator configuration file, one field per key.
#ifndef KIT_ENVWRIGHT_CONFIG_H_
#define KIT_ENVWRIGHT_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "envwright/text_list.h"

namespace envwright {

// Custom theme colours, key "custom". Each value is passed on as written;
// empty means not set.
struct ThemeImpl {
  std::string RgbAccent1;                  // rgb_accent_1
  std::string RgbBackgroundAccent1;        // rgb_background_accent_1
  std::string RgbBackgroundGradientStart;  // rgb_background_gradient_start
  std::string RgbButton1;                  // rgb_button_1
  std::string RgbButton2;                  // rgb_button_2
  std::string RgbLink1;                    // rgb_link_1
  std::string RgbLink2;                    // rgb_link_2
  std::string RgbLinkLight;                // rgb_link_light

  // The export lines of the colours that are set, in the order above.
  // Never fails; the error side is kept for callers that chain results.
  kit::Result<std::vector<std::string>> GetEnvVars() const;
};

// Key "theme".
struct Theme {
  std::optional<envwright::ThemeImpl> Custom;  // custom
};

// Key "enterprise".
struct Enterprise {
  std::optional<envwright::Theme> Theme;                // theme
  std::string Logo;                                     // logo
  std::optional<TextList> SuperAdmins;                  // super_admins
};

// The root of the file.
struct Config {
  std::optional<envwright::Enterprise> Enterprise;  // enterprise
};

// One custom colour: its configuration key, the variable it is exported
// as, and its field.
struct ThemeColour {
  std::string_view key;
  std::string_view variable;
  std::string ThemeImpl::*field;
};

// The eight colours in the order the application reads their variables.
inline constexpr ThemeColour kThemeColours[] = {
    {"rgb_accent_1", "COLOR_OVERRIDE_RGB_ACCENT_1", &ThemeImpl::RgbAccent1},
    {"rgb_background_accent_1", "COLOR_OVERRIDE_RGB_BACKGROUND_ACCENT_1", &ThemeImpl::RgbBackgroundAccent1},
    {"rgb_background_gradient_start", "COLOR_OVERRIDE_RGB_BACKGROUND_GRADIENT_START",
     &ThemeImpl::RgbBackgroundGradientStart},
    {"rgb_button_1", "COLOR_OVERRIDE_RGB_BUTTON_1", &ThemeImpl::RgbButton1},
    {"rgb_button_2", "COLOR_OVERRIDE_RGB_BUTTON_2", &ThemeImpl::RgbButton2},
    {"rgb_link_1", "COLOR_OVERRIDE_RGB_LINK_1", &ThemeImpl::RgbLink1},
    {"rgb_link_2", "COLOR_OVERRIDE_RGB_LINK_2", &ThemeImpl::RgbLink2},
    {"rgb_link_light", "COLOR_OVERRIDE_RGB_LINK_LIGHT", &ThemeImpl::RgbLinkLight},
};

// A file-name extension with its leading dot, e.g. ".png".
using fileType = std::string;

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_CONFIG_H_
