// The records of the administrator configuration file, one field per key.
#ifndef KIT_ENVWRIGHT_CONFIG_H_
#define KIT_ENVWRIGHT_CONFIG_H_

#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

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
  std::optional<std::vector<std::string>> SuperAdmins;  // super_admins
};

// The root of the file.
struct Config {
  std::optional<envwright::Enterprise> Enterprise;  // enterprise
};

// A file-name extension with its leading dot, e.g. ".png".
using fileType = std::string;

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_CONFIG_H_
