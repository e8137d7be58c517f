// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_events.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace envwright {
namespace {

using namespace std::string_literals;

// The events of `yaml` up to kEnd, one word each, as line:kind with the
// text, anchor and tag behind: "1:scalar=a&x!null'" where ' marks a
// scalar that is not plain. Or the error.
std::string Events(std::string_view yaml) {
  YamlEventReader reader(yaml);
  std::string out;
  for (;;) {
    kit::Result<YamlEvent> e = reader.Next();
    if (!e) return e.error().message;
    if (e->kind == YamlEvent::Kind::kEnd) return out + "end";
    out += std::to_string(e->line) + ":";
    switch (e->kind) {
      case YamlEvent::Kind::kScalar: out.append("scalar=").append(e->text); break;
      case YamlEvent::Kind::kAlias: out.append("alias=").append(e->text); break;
      case YamlEvent::Kind::kSequenceStart: out += "["; break;
      case YamlEvent::Kind::kMappingStart: out += "{"; break;
      case YamlEvent::Kind::kCollectionEnd: out += "close"; break;
      case YamlEvent::Kind::kEnd: break;
    }
    if (!e->anchor.empty()) out.append("&").append(e->anchor);
    static constexpr const char* kTags[] = {"", "!null", "!binary", "!merge", "!other"};
    out += kTags[static_cast<int>(e->tag)];
    if (e->kind == YamlEvent::Kind::kScalar && !e->plain) out += "'";
    out += " ";
  }
}

// `text` as UTF-16 in the given byte order, behind its byte-order mark.
std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) out += big_endian ? std::string{char(u >> 8), char(u)} : std::string{char(u), char(u >> 8)};
  return out;
}

// A document and what Events() gives for it.
struct Case {
  const char* name;
  std::string yaml;
  std::string want;
};

void ExpectEvents(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Events(c.yaml), c.want) << c.name;
}

TEST(YamlEventReader, HandsOnTheDocumentsEvents) {
  EXPECT_EQ(Events("a: &x 1\n"
                   "b:\n"
                   "  - *x\n"
                   "  - 'q'\n"
                   "  - &m {<<: !!merge m}\n"
                   "c: !!null ''\n"
                   "d: !!binary aGk=\n"
                   "e: !local \"z\"\n"),
            "1:{ 1:scalar=a 1:scalar=1&x 2:scalar=b 3:[ 3:alias=x 4:scalar=q' 5:{&m 5:scalar=<< 5:scalar=m!merge "
            "5:close 6:close 6:scalar=c 6:scalar=!null' 7:scalar=d 7:scalar=aGk=!binary 8:scalar=e "
            "8:scalar=z!other' 9:close end");
  EXPECT_EQ(Events(""), "end");
  EXPECT_EQ(Events("# only a comment\n"), "end");
}

TEST(YamlEventReader, ReadsEachEncoding) {
  const std::string want = "1:{ 1:scalar=logo 1:scalar=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 2:close end";
  EXPECT_EQ(Events("logo: \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n"), want);
  EXPECT_EQ(Events("\xEF\xBB\xBFlogo: \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n"), want);
  EXPECT_EQ(Events(Utf16(u"logo: \u00e9\u20ac\U0001F600\n", false)), want);
  EXPECT_EQ(Events(Utf16(u"logo: \u00e9\u20ac\U0001F600\n", true)), want);
}

// Whatever follows the first document is never read, so it cannot fail
// the file: not a second document, nor bytes that are no text at all.
TEST(YamlEventReader, StopsAtTheEndOfTheFirstDocument) {
  const std::string long_document = std::string(100'000, '#') + "\na: 1\n";
  const Case cases[] = {
      {"invalid byte after ...", "a: 1\n...\n\xFF\n", "1:{ 1:scalar=a 1:scalar=1 2:close end"},
      {"invalid byte after ---", "a: 1\n--- \xFF\n", "1:{ 1:scalar=a 1:scalar=1 2:close end"},
      {"broken second document", "a: 1\n---\n[b: {\n", "1:{ 1:scalar=a 1:scalar=1 2:close end"},
      {"NUL after a long first document", long_document + "...\n\0\0"s, "2:{ 2:scalar=a 2:scalar=1 3:close end"},
      {"UTF-16 lone surrogate after ...", Utf16(u"a: 1\n...\n", false) + "\x00\xDC"s,
       "1:{ 1:scalar=a 1:scalar=1 2:close end"},
  };
  ExpectEvents(cases);

  // Asked again after the end, the reader still reads nothing more.
  YamlEventReader reader("a\n---\nb\n");
  kit::Result<YamlEvent> e = reader.Next();
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->text, "a");
  for (int i = 0; i < 2; ++i) {
    e = reader.Next();
    ASSERT_TRUE(e) << e.error().message;
    EXPECT_EQ(e->kind, YamlEvent::Kind::kEnd);
  }
}

TEST(YamlEventReader, FailsOnTheLineOfAnErrorInTheFirstDocument) {
  const Case cases[] = {
      {"invalid byte", "a: 1\nb: \xFF\n...\n", "YAML syntax error on line 2: invalid leading UTF-8 octet (0xFF)"},
      {"invalid byte past the first piece checked", std::string(70'000, '#') + "\na: \xFF\n",
       "YAML syntax error on line 2: invalid leading UTF-8 octet (0xFF)"},
      {"UTF-16 control character", Utf16(u"a: 1\r\nb: \u0002\n", true),
       "YAML syntax error on line 2: control characters are not allowed (0x02)"},
      {"syntax", "a: [1\n",
       "YAML syntax error on line 2: did not find expected ',' or ']' (while parsing a flow "
       "sequence from line 1)"},
  };
  ExpectEvents(cases);
}

}  // namespace
}  // namespace envwright
