// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <tuple>

namespace envwright {
namespace {

using namespace std::string_literals;

// `text` as UTF-16 in the given byte order, without a byte-order mark.
std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string out;
  for (char16_t u : text) out += big_endian ? std::string{char(u >> 8), char(u)} : std::string{char(u), char(u >> 8)};
  return out;
}

// The line of the last byte of `bytes`, where the reader's errors point.
std::size_t LineOfLast(std::string_view bytes, yaml_encoding_t encoding) {
  std::size_t width = encoding == YAML_UTF8_ENCODING ? 1 : 2;
  return YamlLineAtOffset(bytes, bytes.size() - width, encoding);
}

TEST(YamlLineAtOffset, CountsEveryBreakTheScannerCounts) {
  // name, bytes, encoding, the line of the last character
  const std::tuple<const char*, std::string, yaml_encoding_t, std::size_t> cases[] = {
      {"first line", "abc", YAML_UTF8_ENCODING, 1},
      {"LF", "a\nb\nc", YAML_UTF8_ENCODING, 3},
      {"CR LF is one break", "a\r\nb\r\n\r\nc", YAML_UTF8_ENCODING, 4},
      {"CR alone", "a\rb\rc", YAML_UTF8_ENCODING, 3},
      {"NEL, LS and PS",
       "a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       YAML_UTF8_ENCODING, 4},
      {"other characters of the same lead bytes",
       "a\xC2\xA9"
       "b\xE2\x80\x94"
       "c",
       YAML_UTF8_ENCODING, 1},
      {"UTF-16LE", Utf16(u"a\r\nb\rc\u2028d\u0085e", false), YAML_UTF16LE_ENCODING, 5},
      {"UTF-16BE", Utf16(u"a\nb\u2029c", true), YAML_UTF16BE_ENCODING, 3},
      // U+0A0D and U+0D0A hold the bytes of LF and CR in one unit.
      {"UTF-16 units that hold a break's byte", Utf16(u"a\u0A0D\u0D0Ab", false), YAML_UTF16LE_ENCODING, 1},
  };
  for (const auto& [name, bytes, encoding, line] : cases) EXPECT_EQ(LineOfLast(bytes, encoding), line) << name;
  // An offset past the end, as libyaml gives for a sequence cut short by
  // the end of the input, counts the whole input.
  EXPECT_EQ(YamlLineAtOffset("a\nb\n", 100, YAML_UTF8_ENCODING), 3u);
}

// A parser left as libyaml leaves one that has failed.
yaml_parser_t Failed(yaml_error_type_t error, const char* problem) {
  yaml_parser_t p;
  std::memset(&p, 0, sizeof p);
  p.error = error;
  p.problem = problem;
  p.problem_value = -1;
  p.encoding = YAML_UTF8_ENCODING;
  return p;
}

TEST(YamlSyntaxError, WordsEachKindOfFailure) {
  const std::string bytes = "a: 1\nb: 2\nc: 3\n";

  yaml_parser_t reader = Failed(YAML_READER_ERROR, "invalid leading UTF-8 octet");
  reader.problem_offset = 6;
  reader.problem_value = 0xFF;
  EXPECT_EQ(YamlSyntaxError(reader, bytes).message, "YAML syntax error on line 2: invalid leading UTF-8 octet (0xFF)");
  reader.problem_value = 0xDC00;
  EXPECT_EQ(YamlSyntaxError(reader, bytes).message,
            "YAML syntax error on line 2: invalid leading UTF-8 octet (0xDC00)");
  reader.problem_value = -1;
  reader.problem_offset = bytes.size();
  EXPECT_EQ(YamlSyntaxError(reader, bytes).message, "YAML syntax error on line 4: invalid leading UTF-8 octet");

  yaml_parser_t scanner = Failed(YAML_SCANNER_ERROR, "found unexpected end of stream");
  scanner.problem_mark.line = 2;
  scanner.context = "while scanning a quoted scalar";
  scanner.context_mark.line = 1;
  EXPECT_EQ(YamlSyntaxError(scanner, bytes).message,
            "YAML syntax error on line 3: found unexpected end of stream (while scanning a quoted scalar from line 2)");

  yaml_parser_t parser = Failed(YAML_PARSER_ERROR, nullptr);
  parser.problem_mark.line = 0;
  EXPECT_EQ(YamlSyntaxError(parser, bytes).message, "YAML syntax error on line 1: unknown problem");

  EXPECT_THROW((void)YamlSyntaxError(Failed(YAML_MEMORY_ERROR, nullptr), bytes), std::bad_alloc);
}

// libyaml's own marks, read from a parser run over the whole input: the
// lines are those the YAML reader's tests pin for the same documents.
TEST(YamlSyntaxError, NamesTheLinesLibyamlMarks) {
  struct Case {
    std::string yaml;
    std::string error;
  };
  const Case cases[] = {
      {"enterprise:\n  logo: a.png\n  super_admins: [ops\n",
       "YAML syntax error on line 4: did not find expected ',' or ']' (while parsing a flow sequence from line 3)"},
      {"enterprise:\n  logo: a.png: b\n",
       "YAML syntax error on line 2: mapping values are not allowed in this context"},
      {"a: 1\r\nb: 2\r\n\r\nenterprise: {logo: \xC3\x28}\n",
       "YAML syntax error on line 4: invalid trailing UTF-8 octet (0x28)"},
      {"enterprise: {logo: x}\n# \xE2\x82", "YAML syntax error on line 2: incomplete UTF-8 octet sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    yaml_parser_t parser;
    ASSERT_NE(yaml_parser_initialize(&parser), 0);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(c.yaml.data()), c.yaml.size());
    bool failed = false;
    for (;;) {
      yaml_event_t event;
      if (yaml_parser_parse(&parser, &event) == 0) {
        failed = true;
        break;
      }
      bool end = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      if (end) break;
    }
    EXPECT_TRUE(failed);
    if (failed) {
      EXPECT_EQ(YamlSyntaxError(parser, c.yaml).message, c.error);
    }
    yaml_parser_delete(&parser);
  }
}

}  // namespace
}  // namespace envwright
