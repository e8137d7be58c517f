// SPDX-License-Identifier: Apache-2.0
// The records of the administrator configuration file, one field per key.
#ifndef KIT_ENVWRIGHT_CONFIG_H_
#define KIT_ENVWRIGHT_CONFIG_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status.h"
#include "envwright/config_kind.h"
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
  std::optional<envwright::Theme> Theme;  // theme
  std::string Logo;                       // logo
  std::optional<TextList> SuperAdmins;    // super_admins
};

// The root of the file.
struct Config {
  std::optional<envwright::Enterprise> Enterprise;  // enterprise
};

// One custom colour: its configuration key, the variable it is exported
// as, and its field.
// The member of ThemeImpl that holds one colour.
using ColourField = std::string ThemeImpl::*;

struct ThemeColour {
  std::string_view key;
  std::string_view variable;
  ColourField field;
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

// The sections of the configuration: the root of the file and each key
// whose value is a mapping of further keys. A section's keys stand together
// in kConfigKeys below, in the order of these values.
enum class ConfigSection : unsigned char { kRoot, kEnterprise, kTheme, kCustom };

// One key of the configuration and where its value goes. The places are
// reached from the root and take the record of every section on the way as
// made: a reader decodes a key only inside its section, which it opened
// first. Only the places of the key's kind are set.
struct ConfigKey {
  ConfigSection section = ConfigSection::kRoot;  // where the key is read
  std::string_view name;
  ConfigKind kind = ConfigKind::kText;
  ConfigSection child = ConfigSection::kRoot;  // kSection: what its value holds

  std::string& (*text)(Config&) = nullptr;              // kText
  std::optional<TextList>& (*list)(Config&) = nullptr;  // kTextList
  void (*open)(Config&) = nullptr;                      // kSection: makes the record unless there is one
  void (*clear)(Config&) = nullptr;                     // kSection: removes the record
  bool (*present)(const Config&) = nullptr;             // kSection: whether there is a record
};

namespace config_keys {

// The member that `kMembers` name one after another from `record`, each but
// the last an optional section record.
template <auto kFirst, auto... kRest, typename Record>
constexpr auto& Reach(Record& record) {
  auto& member = record.*kFirst;
  if constexpr (sizeof...(kRest) == 0) {
    return member;
  } else {
    return Reach<kRest...>(*member);
  }
}

// A key without its places, which the functions below add.
constexpr ConfigKey Unplaced(ConfigSection section, std::string_view name, ConfigKind kind) {
  ConfigKey key;
  key.section = section;
  key.name = name;
  key.kind = kind;
  return key;
}

// A text key whose value goes to the member that `kMembers` reach.
template <auto... kMembers>
constexpr ConfigKey TextKey(ConfigSection section, std::string_view name) {
  ConfigKey key = Unplaced(section, name, ConfigKind::kText);
  key.text = [](Config& c) -> std::string& { return Reach<kMembers...>(c); };
  return key;
}

// A list key whose value goes to the member that `kMembers` reach.
template <auto... kMembers>
constexpr ConfigKey ListKey(ConfigSection section, std::string_view name) {
  ConfigKey key = Unplaced(section, name, ConfigKind::kTextList);
  key.list = [](Config& c) -> std::optional<envwright::TextList>& { return Reach<kMembers...>(c); };
  return key;
}

// A key whose value is the section `child`, whose record is the member
// that `kMembers` reach.
template <auto... kMembers>
constexpr ConfigKey SectionKey(ConfigSection section, std::string_view name, ConfigSection child) {
  ConfigKey key = Unplaced(section, name, ConfigKind::kSection);
  key.child = child;
  key.open = [](Config& c) {
    auto& record = Reach<kMembers...>(c);
    if (!record) record.emplace();
  };
  key.clear = [](Config& c) { Reach<kMembers...>(c).reset(); };
  key.present = [](const Config& c) { return Reach<kMembers...>(c).has_value(); };
  return key;
}

// The keys of the custom theme, one per colour of kThemeColours.
template <std::size_t... kIndex>
constexpr std::array<ConfigKey, sizeof...(kIndex)> Colours(std::index_sequence<kIndex...>) {
  return {TextKey<&Config::Enterprise, &Enterprise::Theme, &Theme::Custom, kThemeColours[kIndex].field>(
      ConfigSection::kCustom, kThemeColours[kIndex].key)...};
}

// The keys of `parts` one after another, in the order given.
template <std::size_t... kSizes>
constexpr std::array<ConfigKey, (kSizes + ...)> Join(const std::array<ConfigKey, kSizes>&... parts) {
  std::array<ConfigKey, (kSizes + ...)> out{};
  std::size_t next = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + next), next += parts.size()), ...);
  return out;
}

}  // namespace config_keys

// Every key of the configuration, grouped by the section it is read in,
// the sections in the order of ConfigSection (the check below says so when
// they are not). Both readers, what the YAML tree keeps and the tests'
// renderer follow this table: a key added here is read from YAML and JSON
// alike. The order within a section is the order the tests render the
// records in. Join takes any number of parts, so a new section's keys go
// in a part of their own after the section they belong after.
inline constexpr auto kConfigKeys = config_keys::Join(
    std::array{
        config_keys::SectionKey<&Config::Enterprise>(ConfigSection::kRoot, "enterprise", ConfigSection::kEnterprise),
        config_keys::TextKey<&Config::Enterprise, &Enterprise::Logo>(ConfigSection::kEnterprise, "logo"),
        config_keys::ListKey<&Config::Enterprise, &Enterprise::SuperAdmins>(ConfigSection::kEnterprise, "super_admins"),
        config_keys::SectionKey<&Config::Enterprise, &Enterprise::Theme>(ConfigSection::kEnterprise, "theme",
                                                                         ConfigSection::kTheme),
        config_keys::SectionKey<&Config::Enterprise, &Enterprise::Theme, &Theme::Custom>(
            ConfigSection::kTheme, "custom", ConfigSection::kCustom),
    },
    config_keys::Colours(std::make_index_sequence<std::size(kThemeColours)>()));

// The keys read in `section`, in the order of kConfigKeys.
constexpr std::span<const ConfigKey> KeysOf(ConfigSection section) {
  std::size_t first = 0;
  while (first < kConfigKeys.size() && kConfigKeys[first].section != section) ++first;
  std::size_t end = first;
  while (end < kConfigKeys.size() && kConfigKeys[end].section == section) ++end;
  return std::span<const ConfigKey>(kConfigKeys).subspan(first, end - first);
}

// KeysOf finds a section's keys only where they stand together, and a walk
// in the table's order meets the key that opens a section before the keys
// read inside it.
static_assert([] {
  for (std::size_t i = 0; i < kConfigKeys.size(); ++i) {
    if (i > 0 && kConfigKeys[i].section < kConfigKeys[i - 1].section) return false;
    if (kConfigKeys[i].kind == ConfigKind::kSection && kConfigKeys[i].child <= kConfigKeys[i].section) return false;
  }
  return true;
}());

// How many sections the readers know: the root, and each section a key
// opens. Derived from the table, so that a new section cannot be left out
// of the YAML tree's schema.
inline constexpr std::size_t kConfigSectionCount = [] {
  std::size_t count = 1;
  for (const ConfigKey& key : kConfigKeys) {
    if (key.kind == ConfigKind::kSection) count = std::max(count, static_cast<std::size_t>(key.child) + 1);
  }
  return count;
}();

// Every section but the root is opened by exactly one key, so that the
// count above numbers them all.
static_assert([] {
  for (std::size_t section = 1; section < kConfigSectionCount; ++section) {
    std::size_t openers = 0;
    for (const ConfigKey& key : kConfigKeys) {
      if (key.kind == ConfigKind::kSection && static_cast<std::size_t>(key.child) == section) ++openers;
    }
    if (openers != 1) return false;
  }
  return true;
}());

// A file-name extension with its leading dot, e.g. ".png".
using fileType = std::string;

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_CONFIG_H_
