// SPDX-License-Identifier: Apache-2.0
#include "envwright/json/json_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace envwright {
namespace {

// Writes every part it receives as one word of a trace, e.g.
// `{ k:a [ n:1 s:x ] }`, so a table can state a whole parse in a line.
class Trace final : public JsonEvents {
 public:
  const std::string& text() const { return text_; }

  void Null() override { Add("null"); }
  void Boolean(bool value) override { Add(value ? "true" : "false"); }
  void Number(std::string_view text) override { Add("n:" + std::string(text)); }
  void String(std::string& text) override { Add("s:" + text); }
  void StartObject() override { Add("{"); }
  void Key(std::string& key) override { Add("k:" + key); }
  void EndObject() override { Add("}"); }
  void StartArray() override { Add("["); }
  void EndArray() override { Add("]"); }

 private:
  void Add(const std::string& word) {
    if (!text_.empty()) text_ += ' ';
    text_ += word;
  }
  std::string text_;
};

struct ParseCase {
  std::string json;
  std::string want;  // the trace, or the error text
};

std::string ParseToTrace(const std::string& json) {
  Trace trace;
  const kit::Status status = ParseJson(json, trace);
  return status ? trace.text() : "error: " + status.error().message;
}

void ExpectTraces(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParseToTrace(c.json), c.want) << "input: " << ::testing::PrintToString(c.json);
  }
}

TEST(ParseJsonTest, ReportsEveryPartInDocumentOrder) {
  ExpectTraces({
      {"{}", "{ }"},
      {"[]", "[ ]"},
      {" \t\r\n{ } \r\n", "{ }"},
      {R"({"a":{"b":[[],{}]},"c":[1,"x",true,false,null]})",
       "{ k:a { k:b [ [ ] { } ] } k:c [ n:1 s:x true false null ] }"},
      // A repeated key arrives each time it is written.
      {R"({"a":1,"A":2,"a":{}})", "{ k:a n:1 k:A n:2 k:a { } }"},
      {R"({"":""})", "{ k: s: }"},
      // Any value may stand alone.
      {"null", "null"},
      {" \"x\" ", "s:x"},
      {"-7", "n:-7"},
  });
}

TEST(ParseJsonTest, PassesNumbersOnAsWrittenWhateverTheirSize) {
  ExpectTraces({
      {"[0, -0, 1.5, -0.25e+3, 2E-2, 10e0]", "[ n:0 n:-0 n:1.5 n:-0.25e+3 n:2E-2 n:10e0 ]"},
      // Far outside any machine number; still well-formed JSON.
      {"[1e400, -1E-400, 123456789012345678901234567890]", "[ n:1e400 n:-1E-400 n:123456789012345678901234567890 ]"},
      {"[" + std::string(400, '9') + "]", "[ n:" + std::string(400, '9') + " ]"},
  });
}

TEST(ParseJsonTest, DecodesEscapes) {
  ExpectTraces({
      {R"("\"\\\/\b\f\n\r\t")", "s:\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC\u0000")", std::string("s:A\xC3\xA9\xE2\x82\xAC\0", 9)},
      // A surrogate pair is one character.
      {R"("\ud83d\ude00\uDBFF\uDFFF")", "s:\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      // Keys are decoded like any string.
      {R"({"\u004Cogo":1})", "{ k:Logo n:1 }"},
      // DEL is not a control character to JSON; raw UTF-8 passes unchanged.
      {"\"\x7F\xC3\xA9\xE2\x84\xAA\xF0\x9F\x98\x80\"", "s:\x7F\xC3\xA9\xE2\x84\xAA\xF0\x9F\x98\x80"},
  });
}

// Each byte that is not part of well-formed UTF-8 becomes one U+FFFD; the
// bytes around it are kept.
TEST(ParseJsonTest, ReplacesEachInvalidByteInsideStrings) {
  const std::string r = "\xEF\xBF\xBD";
  ExpectTraces({
      {"\"\xFF\"", "s:" + r},
      {"\"a\x80z\"", "s:a" + r + "z"},
      {"\"\xFE\xFF\"", "s:" + r + r},
      // Cut short: each byte of the unfinished sequence counts alone.
      {"\"\xE2\x82\"", "s:" + r + r},
      {"\"\xE2\x82"
       "A\"",
       "s:" + r + r + "A"},
      {"\"\xF0\x9F\x98\"", "s:" + r + r + r},
      // Overlong forms, encoded surrogates and values past U+10FFFF.
      {"\"\xC0\x80\"", "s:" + r + r},
      {"\"\xC1\xBF\"", "s:" + r + r},
      {"\"\xE0\x9F\xBF\"", "s:" + r + r + r},
      {"\"\xED\xA0\x80\"", "s:" + r + r + r},
      {"\"\xF0\x8F\xBF\xBF\"", "s:" + r + r + r + r},
      {"\"\xF4\x90\x80\x80\"", "s:" + r + r + r + r},
      {"\"\xF5\x80\"", "s:" + r + r},
      // The edges of the valid ranges stay as they are.
      {"\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
       "s:\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      // A stray byte right before the closing quote or an escape does not
      // swallow it.
      {"[\"\xC3\", \"\xE2\\n\"]", "[ s:" + r + " s:" + r + "\n ]"},
      // Keys as well.
      {"{\"\xFF\":1}", "{ k:" + r + " n:1 }"},
  });
}

TEST(ParseJsonTest, ReplacesEscapedSurrogatesWithoutTheirPartner) {
  const std::string r = "\xEF\xBF\xBD";
  ExpectTraces({
      {R"("\ud800")", "s:" + r},
      {R"("\udc00")", "s:" + r},
      {R"("\uDBFFx")", "s:" + r + "x"},
      {R"("\udc00\ud800")", "s:" + r + r},
      {R"("\ud800\u0041")", "s:" + r + "A"},
      {R"("\ud800\n")", "s:" + r + "\n"},
      // The second high half pairs with the low half behind it.
      {R"("\ud800\ud800\udc00")", "s:" + r + "\xF0\x90\x80\x80"},
  });
}

TEST(ParseJsonTest, RejectsMalformedDocumentsWithLineAndColumn) {
  const std::string e = "error: JSON syntax error at ";
  ExpectTraces({
      {"", e + "line 1, column 1: expected a value, found end of input"},
      {" \n\t ", e + "line 2, column 3: expected a value, found end of input"},
      {"\xEF\xBB\xBF{}", e + "line 1, column 1: expected a value, found a byte-order mark"},
      {"{} {}", e + "line 1, column 4: expected end of input, found '{'"},
      {"{\"a\":1}\n{\"a\":2}", e + "line 2, column 1: expected end of input, found '{'"},
      {"[1] 2", e + "line 1, column 5: expected end of input, found '2'"},
      // A NUL byte does not end the input early.
      {std::string("7\0\0", 3), e + "line 1, column 2: expected end of input, found U+0000"},
      {"// note\n{}", e + "line 1, column 1: expected a value, found a comment"},
      {"{} /* note */", e + "line 1, column 4: expected end of input, found a comment"},
      {"{\"a\": 1, # note\n}", e + "line 1, column 10: expected an object key, found '#'"},
      {"[1,]", e + "line 1, column 4: expected a value, found ']'"},
      {"{\"a\":1,}", e + "line 1, column 8: expected an object key, found '}'"},
      {"{'a':1}", e + "line 1, column 2: expected an object key, found \"'\""},
      {"{a:1}", e + "line 1, column 2: expected an object key, found 'a'"},
      {"{\"a\" 1}", e + "line 1, column 6: expected ':' after an object key, found '1'"},
      {"{\"a\"}", e + "line 1, column 5: expected ':' after an object key, found '}'"},
      {"[1 2]", e + "line 1, column 4: expected ',' or ']' after an array element, found '2'"},
      {"{\"a\":1 \"b\":2}", e + "line 1, column 8: expected ',' or '}' after an object member, found '\"'"},
      {"[[[", e + "line 1, column 4: expected a value, found end of input"},
      {"{\"a\":", e + "line 1, column 6: expected a value, found end of input"},
      {"[\"a\"", e + "line 1, column 5: expected ',' or ']' after an array element, found end of input"},
      {"]", e + "line 1, column 1: expected a value, found ']'"},
  });
}

TEST(ParseJsonTest, RejectsMalformedScalars) {
  const std::string e = "error: JSON syntax error at line 1, ";
  ExpectTraces({
      {"tru", e + "column 4: invalid literal: expected 'true', found end of input"},
      {"[nul1]", e + "column 5: invalid literal: expected 'null', found '1'"},
      {"fals", e + "column 5: invalid literal: expected 'false', found end of input"},
      {"trueish", e + "column 5: expected end of input, found 'i'"},
      {"True", e + "column 1: expected a value, found 'T'"},
      {"[NaN]", e + "column 2: expected a value, found 'N'"},
      {"-Infinity", e + "column 2: invalid number: expected a digit after '-', found 'I'"},
      {"+1", e + "column 1: expected a value, found '+'"},
      {"-", e + "column 2: invalid number: expected a digit after '-', found end of input"},
      {"[01]", e + "column 2: invalid number: leading zeros are not allowed"},
      {"-007", e + "column 2: invalid number: leading zeros are not allowed"},
      {"1.", e + "column 3: invalid number: expected a digit after '.', found end of input"},
      {"1.e3", e + "column 3: invalid number: expected a digit after '.', found 'e'"},
      {".5", e + "column 1: expected a value, found '.'"},
      {"1e", e + "column 3: invalid number: expected a digit in the exponent, found end of input"},
      {"1E+", e + "column 4: invalid number: expected a digit in the exponent, found end of input"},
      {"0x1F", e + "column 2: expected end of input, found 'x'"},
      {"\"abc", e + "column 5: invalid string: found end of input before the closing quote"},
      {"\"abc\\", e + "column 6: invalid string: found end of input before the closing quote"},
      {"\"a\tb\"", e + "column 3: invalid string: control character U+0009 must be escaped"},
      {std::string("\"a\0\"", 4), e + "column 3: invalid string: control character U+0000 must be escaped"},
      {"\"\x1F\"", e + "column 2: invalid string: control character U+001F must be escaped"},
      {"\"a\\x\"", e + "column 4: invalid string: '\\' must be followed by one of \" \\ / b f n r t u, found 'x'"},
      {"\"\\U0041\"", e + "column 3: invalid string: '\\' must be followed by one of \" \\ / b f n r t u, found 'U'"},
      {"\"\\u12G4\"", e + "column 6: invalid string: expected four hexadecimal digits after \\u, found 'G'"},
      {"\"\\u12\"", e + "column 6: invalid string: expected four hexadecimal digits after \\u, found '\"'"},
      {"\"\\u", e + "column 4: invalid string: expected four hexadecimal digits after \\u, found end of input"},
      // A high surrogate followed by a broken escape: the broken escape
      // is still an error of its own.
      {"\"\\ud800\\u12\"", e + "column 12: invalid string: expected four hexadecimal digits after \\u, found '\"'"},
  });
}

TEST(ParseJsonTest, ReportsLineBreaksInStringsAsAMissingQuote) {
  const std::string want =
      "error: JSON syntax error at line 2, column 15: invalid string: unescaped line break; is the closing quote "
      "missing?";
  EXPECT_EQ(ParseToTrace("{\n\"logo\": \"a.png\n}"), want);
  EXPECT_EQ(ParseToTrace("{\n\"logo\": \"a.png\r\n}"), want);
}

// What stands at an error is named so that the error line stays printable:
// invalid bytes and control characters by number, other characters as
// themselves with their number.
TEST(ParseJsonTest, NamesOffendingCharactersPrintably) {
  const std::string e = "error: JSON syntax error at line 1, column 1: expected a value, found ";
  ExpectTraces({
      {"\xFF", e + "byte 0xFF"},
      {"\xEF\xBB", e + "byte 0xEF"},
      {"\xC3", e + "byte 0xC3"},
      {std::string("\0", 1), e + "U+0000"},
      {"\x01", e + "U+0001"},
      {"\x7F", e + "U+007F"},
      {"\xC2\x85", e + "U+0085"},
      {"\xE2\x80\x9C"
       "a\xE2\x80\x9D",
       e + "'\xE2\x80\x9C' (U+201C)"},
      {"\xC2\xA0{}", e + "'\xC2\xA0' (U+00A0)"},
  });
}

TEST(ParseJsonTest, CountsColumnsInCharacters) {
  const std::string e = "error: JSON syntax error at line ";
  ExpectTraces({
      {"[\"\xC3\xA9\", x]", e + "1, column 7: expected a value, found 'x'"},
      {"[\"\xF0\x9F\x98\x80\", x]", e + "1, column 7: expected a value, found 'x'"},
      // A stray byte is one character, as its replacement is.
      {"[\"\xFF\", x]", e + "1, column 7: expected a value, found 'x'"},
      {"[\"\xE2\x82\", x]", e + "1, column 8: expected a value, found 'x'"},
      // Tabs and carriage returns are one character each; only line feeds
      // end a line.
      {"[\r\n\t\"a\",\r x]", e + "2, column 8: expected a value, found 'x'"},
  });
}

// Counts containers only, so a very deep document costs no memory here.
class DepthCounter final : public JsonEvents {
 public:
  size_t opened = 0;
  size_t closed = 0;
  size_t max_depth = 0;

  void Null() override {}
  void Boolean(bool) override {}
  void Number(std::string_view) override {}
  void String(std::string&) override {}
  void StartObject() override { Open(); }
  void Key(std::string&) override {}
  void EndObject() override { ++closed; }
  void StartArray() override { Open(); }
  void EndArray() override { ++closed; }

 private:
  void Open() {
    ++opened;
    max_depth = std::max(max_depth, opened - closed);
  }
};

TEST(ParseJsonTest, HandlesDeepNestingWithoutRecursion) {
  constexpr size_t kDepth = 1'000'000;
  std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  DepthCounter counter;
  ASSERT_TRUE(ParseJson(arrays, counter));
  EXPECT_EQ(counter.max_depth, kDepth);
  EXPECT_EQ(counter.closed, kDepth);

  std::string objects;
  for (size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kDepth, '}');
  DepthCounter object_counter;
  ASSERT_TRUE(ParseJson(objects, object_counter));
  EXPECT_EQ(object_counter.max_depth, kDepth);

  arrays.pop_back();
  DepthCounter unclosed;
  const kit::Status status = ParseJson(arrays, unclosed);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "JSON syntax error at line 1, column " + std::to_string(2 * kDepth) +
                                        ": expected ',' or ']' after an array element, found end of input");
}

}  // namespace
}  // namespace envwright
