// SPDX-License-Identifier: Apache-2.0
#include "envwright/config.h"

#include <gtest/gtest.h>

namespace envwright {
namespace {

TEST(GetEnvVarsTest, GivesSetColoursInFixedOrderAndSkipsEmptyOnes) {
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

}  // namespace
}  // namespace envwright
