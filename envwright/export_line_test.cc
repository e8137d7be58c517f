// SPDX-License-Identifier: Apache-2.0
#include "envwright/export_line.h"

#include <gtest/gtest.h>

namespace envwright {
namespace {

// Compares finished export lines byte for byte, first through ExportLine with a table of values
// and their expected lines, then through OpenExportLine and CloseExportLine with a value appended
// raw between them. The raw route suits a value without special characters.
TEST(ExportLineTest, EscapesOnlyWhatDoubleQuotesLeaveSpecial) {
  struct Case {
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"", R"x(export V="")x"},
      {"#336699", R"x(export V="#336699")x"},
      {"rgb(1, 2, 3)", R"x(export V="rgb(1, 2, 3)")x"},
      {"a\\b", R"x(export V="a\\b")x"},
      {"say \"hi\"", R"x(export V="say \"hi\"")x"},
      {"$HOME and ${X}", R"x(export V="\$HOME and \${X}")x"},
      {"`id`", R"x(export V="\`id\`")x"},
      {"$(rm -rf /)", R"x(export V="\$(rm -rf /)")x"},
      {"\\\"$`", R"x(export V="\\\"\$\`")x"},
      {"it's !x", R"x(export V="it's !x")x"},
      {"two\nlines\r\n", "export V=\"two\nlines\r\n\""},
      {"tab\there", "export V=\"tab\there\""},
      {"gr\xc3\xbc\xc3\x9f \xff", "export V=\"gr\xc3\xbc\xc3\x9f \xff\""},
      {std::string("nul\0byte", 8), std::string("export V=\"nul\0byte\"", 19)},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportLine("V", c.value), c.want) << "value " << c.value;
}

TEST(ExportLineTest, OpenAndCloseFrameAValueWithoutCopyingIt) {
  std::string line = OpenExportLine("ALT_LOGO", 5);
  // Taken before the append, so the last check can tell whether the string had to grow. The line
  // needs 7 + 8 + 2 + 5 + 1 = 23 bytes, which the reserve covers in full.
  std::size_t capacity = line.capacity();
  line.append("QUJD=");
  CloseExportLine(line);
  EXPECT_EQ(line, R"x(export ALT_LOGO="QUJD=")x");
  EXPECT_EQ(line.capacity(), capacity) << "room for the value was not reserved up front";
}

}  // namespace
}  // namespace envwright
