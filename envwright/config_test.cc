// SPDX-License-Identifier: Apache-2.0
#include "envwright/config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "common/testing/temp_dir.h"
#include "envwright/testing/config_render.h"

namespace envwright {
namespace {

// Checks two things: how a theme's colours become shell export lines, and whether the kConfigKeys
// table reaches the right parts of a Config. The key tests fill a Config with
// testing::EveryKeySet(), where a text field holds its own key's name, then read it back through
// the accessors in the table. Nested records are optional, so presence is asserted before anything
// is read through them.
TEST(GetEnvVarsTest, GivesSetColoursInFixedOrderAndSkipsEmptyOnes) {
  // The digit in each value is its line's place when all eight are set, so 4 and 7 are the gaps
  // here. The dollar sign must come out as \$1, or a shell reading the line would expand it inside
  // the double quotes.
  ThemeImpl theme{.RgbAccent1 = "$1",
                  .RgbBackgroundAccent1 = "2",
                  .RgbBackgroundGradientStart = "3",
                  .RgbButton1 = {},
                  .RgbButton2 = "5",
                  .RgbLink1 = "6",
                  .RgbLink2 = {},
                  .RgbLinkLight = "8"};

  auto lines = theme.GetEnvVars();
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{
                        R"x(export COLOR_OVERRIDE_RGB_ACCENT_1="\$1")x",
                        R"x(export COLOR_OVERRIDE_RGB_BACKGROUND_ACCENT_1="2")x",
                        R"x(export COLOR_OVERRIDE_RGB_BACKGROUND_GRADIENT_START="3")x",
                        R"x(export COLOR_OVERRIDE_RGB_BUTTON_2="5")x",
                        R"x(export COLOR_OVERRIDE_RGB_LINK_1="6")x",
                        R"x(export COLOR_OVERRIDE_RGB_LINK_LIGHT="8")x",
                    }));

  // Filling the gaps puts "4" at index 3 and "7" at index 6, so a line's place doesn't depend on
  // when its colour was set.
  theme.RgbButton1 = std::string("4");
  theme.RgbLink2 = std::string("7");
  lines = theme.GetEnvVars();
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 8u);
  EXPECT_EQ((*lines)[3], R"x(export COLOR_OVERRIDE_RGB_BUTTON_1="4")x");
  EXPECT_EQ((*lines)[6], R"x(export COLOR_OVERRIDE_RGB_LINK_2="7")x");
}

TEST(GetEnvVarsTest, EmptyThemeGivesNoLines) {
  auto lines = ThemeImpl{}.GetEnvVars();
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->empty());
}

// Each key reaches a place of its own, and the places are the records'
// fields that the program reads: a key that shared or missed its field would
// read back another key's name.
TEST(ConfigKeysTest, EachKeyHasAFieldOfItsOwn) {
  Config config = testing::EveryKeySet();
  for (const ConfigKey& key : kConfigKeys) {
    SCOPED_TRACE(key.name);
    // The kind decides which accessor is used; a section has no value of its own to compare, only
    // its presence.
    switch (key.kind) {
      case ConfigKind::kText: EXPECT_EQ(key.text(config), key.name); break;
      case ConfigKind::kTextList: EXPECT_EQ(key.list(config), TextList{key.name}); break;
      case ConfigKind::kSection: EXPECT_TRUE(key.present(config)); break;
    }
  }
  // Fatal, because the checks below dereference each of these levels.
  ASSERT_TRUE(config.Enterprise && config.Enterprise->Theme && config.Enterprise->Theme->Custom);
  // These read the fields by name rather than through the table's accessors.
  EXPECT_EQ(config.Enterprise->Logo, "logo");
  EXPECT_EQ(config.Enterprise->SuperAdmins, TextList{"super_admins"});
  for (const ThemeColour& colour : kThemeColours) {
    // The unary star binds tighter than .*, so Custom is dereferenced before the member pointer is
    // applied.
    EXPECT_EQ(*config.Enterprise->Theme->Custom.*colour.field, colour.key);
  }
}

// Clearing a section removes its record and what it held, and leaves its
// parent's other fields.
TEST(ConfigKeysTest, ClearingASectionRemovesOnlyItsRecord) {
  for (const ConfigKey& key : kConfigKeys) {
    if (key.kind != ConfigKind::kSection) continue;
    SCOPED_TRACE(key.name);
    // Built anew for each section, since the previous round removed one.
    Config config = testing::EveryKeySet();
    key.clear(config);
    EXPECT_FALSE(key.present(config));
    // Reopening gives the inner keys a record to read, so the empty strings below show that the
    // old contents went with the clear.
    key.open(config);
    EXPECT_TRUE(key.present(config));
    for (const ConfigKey& other : KeysOf(key.section)) {
      if (other.kind == ConfigKind::kText) {
        EXPECT_EQ(other.text(config), other.name);
      }
    }
    for (const ConfigKey& inner : KeysOf(key.child)) {
      if (inner.kind == ConfigKind::kText) {
        EXPECT_EQ(inner.text(config), "") << inner.name;
      }
    }
  }
}

// Whether `word` stands in `text` with no letter, digit or underscore
// right before or after it, so that rgb_link_1 is not found inside
// rgb_link_10.
bool MentionsWord(std::string_view text, std::string_view word) {
  auto part_of_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    bool starts = at == 0 || !part_of_word(text[at - 1]);
    bool ends = at + word.size() == text.size() || !part_of_word(text[at + word.size()]);
    if (starts && ends) return true;
  }
  return false;
}

// An operator learns the keys from the README and the manual page: a key
// added to the table and to neither would be one only the code knows of.
TEST(ConfigKeysTest, TheReadmeAndTheManualPageNameEveryKeyAndColourVariable) {
  for (const char* document : {"README.md", "man/envwright.1.in"}) {
    const std::string text = kit::testing::ReadFileOrThrow(std::string(KIT_SOURCE_DIR) + "/" + document);
    for (const ConfigKey& key : kConfigKeys) {
      EXPECT_TRUE(MentionsWord(text, key.name)) << document << " does not name the key " << key.name;
    }
    for (const ThemeColour& colour : kThemeColours) {
      EXPECT_TRUE(MentionsWord(text, colour.variable)) << document << " does not name " << colour.variable;
    }
  }
}

}  // namespace
}  // namespace envwright
