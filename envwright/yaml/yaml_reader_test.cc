// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "envwright/testing/config_render.h"
#include "envwright/yaml/yaml_tree.h"

namespace envwright {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::string_literals;

// The tests hand YAML text to DecodeYaml and compare the outcome as plain strings. A success is
// turned back into one line of YAML-like text by Render, so absent, empty and filled fields can be
// told apart in a single comparison; a failure is compared by its message. Tables of Case feed
// ExpectDecodes for successes and Error for messages, while Refusal stands in where the records
// would be too long to print. Small generators build the documents whose size, nesting or alias
// expansion matters. One test goes below the decoder to ParseFirstYamlDocument, to measure how
// much of a document the tree retains.
std::string Render(const Config& config) { return testing::RenderConfig(config, testing::Syntax::kYaml); }

// The input is a std::string because some cases hold NUL bytes. Those are written with the ""s
// suffix, which keeps the full length of the literal; as a plain const char* the text would end at
// the first NUL and the case would test something shorter.
struct Case {
  const char* name;
  std::string yaml;
  std::string want;  // Render() of the records, or the whole error text
};

// A fresh Config is made for each case, since DecodeYaml adds to whatever it is given and expects
// it empty. All cases of a table fail on the same line here, so the trace is what tells them
// apart.
void ExpectDecodes(const Case& c) {
  SCOPED_TRACE(c.name);
  Config config;
  kit::Status status = DecodeYaml(c.yaml, config);
  // ASSERT leaves this helper only, not the test that called it, so the caller's loop goes on to
  // the next case. It also keeps a partly filled Config from being compared and reported as a
  // second failure.
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(Render(config), c.want);
}

std::string Error(std::string_view yaml) {
  Config config;
  kit::Status status = DecodeYaml(yaml, config);
  // An unexpected success comes back as text no expected message can equal, so the comparison in
  // the caller fails and prints the records that were decoded.
  if (status) return "decoded to " + Render(config);
  return status.error().message;
}

// Two results that look alike are kept apart: "{}" means the enterprise section is absent,
// "enterprise: {}" that it is present with nothing set. A null value gives the first, an empty
// mapping the second. Input without any document at all counts as success, not as an error.
TEST(DecodeYaml, EmptyAndNullDocumentsGiveNoSettings) {
  const Case cases[] = {
      {"empty file", "", "{}"},
      {"blanks, breaks and comments", "\n   \n# only a comment\n\n  # another\n", "{}"},
      {"bare document markers", "---\n...\n", "{}"},
      {"null root", "~\n", "{}"},
      {"null root spelled out", "--- null\n", "{}"},
      {"null enterprise", "enterprise:\n", "{}"},
      {"empty enterprise", "enterprise: {}\n", "enterprise: {}"},
      {"capitalised key is another key", "Enterprise:\n  logo: a.png\n", "{}"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// No YAML type rules are applied to text: 0x1F stays "0x1F" and 1.50 keeps its last zero. The
// exceptions are null, which is an unquoted ~, null, Null, NULL or nothing at all, or any text
// tagged !!null, and !!binary, which is base64-decoded. Another tag takes a null spelling out of
// the null rule, so "!!str ~" arrives as "~".
TEST(DecodeYaml, ScalarsArriveAsWritten) {
  // Render puts quotes around a value without escaping what is inside, so the expected text of the
  // escapes case contains a real tab, bare inner quotes and real line breaks. Null means different
  // things by place: in a list it is an empty entry that holds its position, for a text field it
  // is empty text, and for a list field it means no list, which differs from the empty list [].
  const Case cases[] = {
      {"numbers and booleans",
       "enterprise:\n"
       "  logo: 0x1F\n"
       "  super_admins: [1.50, 007, yes, No, ON, y, 2001-12-14, .inf, .NaN, 1e3, -0]\n",
       R"(enterprise: {logo: "0x1F", super_admins: ["1.50", "007", "yes", "No", "ON", "y", "2001-12-14", ".inf", ".NaN", "1e3", "-0"]})"},
      {"colours as plain numbers", "enterprise: {theme: {custom: {rgb_accent_1: 255, rgb_link_light: 12:30}}}\n",
       R"(enterprise: {theme: {custom: {rgb_accent_1: "255", rgb_link_light: "12:30"}}})"},
      {"explicit tags other than binary change nothing",
       "enterprise: {logo: !!int 0x1F, super_admins: [!!bool yes, !!str ~, ! null, !custom x]}\n",
       R"(enterprise: {logo: "0x1F", super_admins: ["yes", "~", "null", "x"]})"},
      {"null spellings, plain or tagged",
       "enterprise:\n  super_admins:\n    - ~\n    - null\n    - Null\n    - NULL\n    -\n    - !!null anything\n",
       R"(enterprise: {super_admins: ["", "", "", "", "", ""]})"},
      {"quoted null spellings are text", "enterprise: {logo: \"~\", super_admins: ['null', \"NULL\", '']}\n",
       R"(enterprise: {logo: "~", super_admins: ["null", "NULL", ""]})"},
      {"other capitalisations are not null", "enterprise: {super_admins: [nULL, NUll, nil, none]}\n",
       R"(enterprise: {super_admins: ["nULL", "NUll", "nil", "none"]})"},
      {"null entry keeps its place", "enterprise:\n  super_admins:\n    - ops\n    -\n    - qa\n",
       R"(enterprise: {super_admins: ["ops", "", "qa"]})"},
      {"null text field is empty", "enterprise: {logo: ~}\n", "enterprise: {}"},
      {"null list is no list", "enterprise: {super_admins: ~}\n", "enterprise: {}"},
      {"empty list stays a list", "enterprise: {super_admins: []}\n", "enterprise: {super_admins: []}"},
      {"every field",
       "enterprise:\n"
       "  logo: l\n"
       "  super_admins: [s]\n"
       "  theme:\n"
       "    custom: {rgb_accent_1: 1, rgb_background_accent_1: 2, rgb_background_gradient_start: 3,\n"
       "             rgb_button_1: 4, rgb_button_2: 5, rgb_link_1: 6, rgb_link_2: 7, rgb_link_light: 8}\n",
       R"(enterprise: {logo: "l", super_admins: ["s"], theme: {custom: {rgb_accent_1: "1", )"
       R"(rgb_background_accent_1: "2", rgb_background_gradient_start: "3", rgb_button_1: "4", rgb_button_2: "5", )"
       R"(rgb_link_1: "6", rgb_link_2: "7", rgb_link_light: "8"}}})"},
      {"quotes, escapes and folding",
       "enterprise:\n"
       "  super_admins:\n"
       "    - 'it''s'\n"
       "    - \"tab\\there \\\"q\\\" \\u00e9\"\n"
       "    - |\n"
       "      two\n"
       "      lines\n"
       "    - >\n"
       "      folded\n"
       "      text\n"
       "    - plain\n"
       "      continued\n",
       "enterprise: {super_admins: [\"it's\", \"tab\there \"q\" \xC3\xA9\", \"two\nlines\n\", \"folded text\n\", "
       "\"plain continued\"]}"},
      {"binary is decoded",
       "enterprise:\n"
       "  logo: !!binary aGVsbG8=\n"
       "  super_admins:\n"
       "    - !!binary |\n"
       "      d29y\n"
       "      bGQ=\n"
       "    - !!binary\n"
       "      Zm9s\n"
       "      ZGVk\n"
       "    - !<tag:yaml.org,2002:binary> ''\n",
       R"(enterprise: {logo: "hello", super_admins: ["world", "folded", ""]})"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// The tree keeps, and the decoder reads, every key the configuration has,
// each into its own place.
TEST(DecodeYaml, ReadsEveryKeyIntoItsPlace) {
  // One text serves as both input and expectation: the configuration is rendered, decoded, and
  // rendered again. A key that the tree drops or the decoder passes over is missing from the
  // second rendering. A key added to EveryKeySet is covered here without touching this test, as
  // long as the rendering of it is valid YAML.
  const std::string yaml = testing::RenderConfig(testing::EveryKeySet(), testing::Syntax::kYaml);
  Config config;
  kit::Status status = DecodeYaml(yaml, config);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(Render(config), yaml);
}

// The value under an unknown key is not checked against anything, so the list under rgb_link_3 is
// no mismatch. Keys that are themselves a list or a mapping are skipped together with their
// values. Names match by exact case, so "Logo" does not overwrite the logo before it, while a
// quoted key matches like a plain one.
TEST(DecodeYaml, UnknownKeysAreSkippedAtEveryLevel) {
  ExpectDecodes({"unknown keys",
                 "version: 3\n"
                 "server: {port: [1, 2], tls: {cert: x}}\n"
                 "? [complex, key]\n"
                 ": value\n"
                 "enterprise:\n"
                 "  colour: red\n"
                 "  logo: a.png\n"
                 "  Logo: b.png\n"
                 "  theme:\n"
                 "    dark: true\n"
                 "    custom:\n"
                 "      rgb_link_1: blue\n"
                 "      rgb_link_3: [not, decoded]\n"
                 "      \"rgb_link_2\": quoted key\n"
                 "      {a: 1}: mapping key\n",
                 R"(enterprise: {logo: "a.png", theme: {custom: {rgb_link_1: "blue", rgb_link_2: "quoted key"}}})"});
}

// The second occurrence is decoded on top of what the first left behind. Text is overwritten and a
// list is replaced whole, not appended to, but a section is merged field by field: rgb_link_2 goes
// from y to z while rgb_link_1 keeps x. Null resets its target, which for a section throws away
// everything decoded into it so far.
TEST(DecodeYaml, RepeatedKeysDecodeInTurn) {
  const Case cases[] = {
      {"last text wins", "enterprise: {logo: a.png, logo: b.png}\n", R"(enterprise: {logo: "b.png"})"},
      {"later null empties text", "enterprise: {logo: a.png, logo: ~}\n", "enterprise: {}"},
      {"later list replaces", "enterprise: {super_admins: [a, b], super_admins: [c]}\n",
       R"(enterprise: {super_admins: ["c"]})"},
      {"later null removes list", "enterprise: {super_admins: [a], super_admins: null}\n", "enterprise: {}"},
      {"sections merge",
       "enterprise:\n"
       "  logo: a.png\n"
       "  theme: {custom: {rgb_link_1: x, rgb_link_2: y}}\n"
       "enterprise:\n"
       "  super_admins: [ops]\n"
       "  theme: {custom: {rgb_link_2: z}}\n",
       R"(enterprise: {logo: "a.png", super_admins: ["ops"], theme: {custom: {rgb_link_1: "x", rgb_link_2: "z"}}})"},
      {"later null clears section", "enterprise: {logo: a.png}\nenterprise: ~\n", "{}"},
      {"section made again after null", "enterprise: {logo: a.png}\nenterprise:\nenterprise: {super_admins: [b]}\n",
       R"(enterprise: {super_admins: ["b"]})"},
      {"nested null clears only that section",
       "enterprise: {logo: a, theme: {custom: {rgb_link_1: x}}}\nenterprise: {theme: {custom: ~}}\n",
       R"(enterprise: {logo: "a", theme: {}})"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// An alias stands for the latest anchor of that name written before it, so of "&n one" and "&n
// two" it yields "two". Anchors have to be remembered even inside values, keys and sections that
// are otherwise skipped, since a later alias may bring them into a place that is read.
TEST(DecodeYaml, AnchorsAndAliasesResolve) {
  const Case cases[] = {
      {"aliases for text, list, section and key",
       "defaults:\n"
       "  name: &admin root\n"
       "  team: &team [ops, qa]\n"
       "  colours: &colours {rgb_link_1: blue}\n"
       "  key: &k logo\n"
       "enterprise:\n"
       "  *k : a.png\n"
       "  super_admins: *team\n"
       "  theme: {custom: *colours}\n",
       R"(enterprise: {logo: "a.png", super_admins: ["ops", "qa"], theme: {custom: {rgb_link_1: "blue"}}})"},
      {"alias inside a list", "x: &a ops\nenterprise: {super_admins: [*a, qa, *a]}\n",
       R"(enterprise: {super_admins: ["ops", "qa", "ops"]})"},
      {"a later anchor of the same name replaces the earlier", "a: &n one\nb: &n two\nenterprise: {logo: *n}\n",
       R"(enterprise: {logo: "two"})"},
      {"an anchored null stays null", "a: &n\nenterprise: {logo: x, logo: *n}\n", "enterprise: {}"},
      {"anchors inside values that are skipped, in a section that is read",
       "enterprise:\n"
       "  junk: [x, &n ops, {k: &m qa}, [&l [a, b]]]\n"
       "  super_admins: [*n, *m]\n"
       "  logo: a.png\n"
       "  other: *l\n",
       R"(enterprise: {logo: "a.png", super_admins: ["ops", "qa"]})"},
      {"anchored key that names nothing", "enterprise: {&k rgb: x, logo: *k}\n", R"(enterprise: {logo: "rgb"})"},
      {"anchored key that names a field", "enterprise: {&k logo: x}\nother: {*k : y}\nenterprise: {*k : z}\n",
       R"(enterprise: {logo: "z"})"},
      {"alias to << as a merge key", "m: &m <<\nenterprise: {*m : {logo: a}}\n", R"(enterprise: {logo: "a"})"},
      {"anchored node deep in skipped values", "x: {y: [1, {z: &deep {logo: a, w: [1]}}]}\nenterprise: *deep\n",
       R"(enterprise: {logo: "a"})"},
      {"every section read from one anchored mapping",
       "all: &all\n"
       "  junk: {logo: no}\n"
       "  enterprise:\n"
       "    logo: l\n"
       "    more: [1, 2]\n"
       "    super_admins: [s]\n"
       "    theme: {other: 1, custom: {rgb_link_1: c, rgb_link_3: d}}\n"
       "<<: *all\n",
       R"(enterprise: {logo: "l", super_admins: ["s"], theme: {custom: {rgb_link_1: "c"}}})"},
      {"one anchor used in many places",
       "c: &c {rgb_accent_1: a, rgb_button_1: b, rgb_button_2: c, rgb_link_1: d}\n"
       "enterprise: {theme: {custom: *c}}\n"
       "enterprise: {theme: {custom: *c}}\n"
       "enterprise: {theme: {custom: *c}}\n",
       R"(enterprise: {theme: {custom: {rgb_accent_1: "a", rgb_button_1: "b", rgb_button_2: "c", rgb_link_1: "d"}}})"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// Precedence runs in two directions. Between mappings the first to supply a key wins: the
// section's own keys, wherever they are written, then the merged mappings from left to right.
// Within one mapping a repeated key is decoded in turn, so the last wins, which is why
// super_admins [a] then [b] in a merged mapping gives [b].
TEST(DecodeYaml, MergeKeys) {
  // In the depth-first case b supplies rgb_link_1 itself, then its own merge of a supplies
  // rgb_link_2 and rgb_link_light, and c, coming after, finds all its keys taken. Merging is
  // shallow: an enterprise key at the root hides a merged enterprise as a whole, so the merged
  // logo is lost. The plain spelling << or the !!merge tag makes a merge key; a quoted "<<" is an
  // unknown key whose value may be anything.
  const Case cases[] = {
      {"one mapping by alias", "base: &b {logo: a.png, super_admins: [ops]}\nenterprise:\n  <<: *b\n  logo: own.png\n",
       R"(enterprise: {logo: "own.png", super_admins: ["ops"]})"},
      {"own key wins even when written before the merge",
       "base: &b {logo: a.png}\nenterprise:\n  logo: own.png\n  <<: *b\n", R"(enterprise: {logo: "own.png"})"},
      {"inline mapping", "enterprise: {<<: {logo: a.png}}\n", R"(enterprise: {logo: "a.png"})"},
      {"earlier of several wins",
       "one: &one {rgb_link_1: one, rgb_link_2: one}\n"
       "two: &two {rgb_link_2: two, rgb_button_1: two}\n"
       "enterprise: {theme: {custom: {<<: [*one, *two], rgb_button_1: own}}}\n",
       R"(enterprise: {theme: {custom: {rgb_button_1: "own", rgb_link_1: "one", rgb_link_2: "one"}}})"},
      {"merged mapping merges in turn, depth first",
       "a: &a {rgb_link_1: a, rgb_link_2: a, rgb_link_light: a}\n"
       "b: &b {<<: *a, rgb_link_1: b}\n"
       "c: &c {rgb_link_2: c, rgb_link_light: c}\n"
       "enterprise: {theme: {custom: {<<: [*b, *c]}}}\n",
       R"(enterprise: {theme: {custom: {rgb_link_1: "b", rgb_link_2: "a", rgb_link_light: "a"}}})"},
      {"merge at the root", "<<: {enterprise: {logo: a.png}}\n", R"(enterprise: {logo: "a.png"})"},
      {"merge is shallow", "<<: {enterprise: {logo: a.png}}\nenterprise: {super_admins: [x]}\n",
       R"(enterprise: {super_admins: ["x"]})"},
      {"repeated key inside a merged mapping decodes in turn",
       "b: &b {super_admins: [a], super_admins: [b]}\nenterprise: {<<: *b}\n", R"(enterprise: {super_admins: ["b"]})"},
      {"the same mapping merged twice", "b: &b {logo: a}\nenterprise: {<<: [*b, *b], <<: *b}\n",
       R"(enterprise: {logo: "a"})"},
      {"merging through an alias to a list of mappings",
       "a: &a {logo: a}\nb: &b {super_admins: [b]}\nl: &l [*a, *b]\nenterprise: {<<: *l}\n",
       R"(enterprise: {logo: "a", super_admins: ["b"]})"},
      {"tagged merge key", "enterprise: {!!merge x: {logo: a}}\n", R"(enterprise: {logo: "a"})"},
      {"quoted << is an ordinary key", "enterprise: {\"<<\": {logo: a}, '<<': 5}\n", "enterprise: {}"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// Parsing has to stop at the end of the first document. Checking the input any further ahead, for
// syntax, aliases or even valid encoding, would make these cases fail although their first
// document is well-formed.
TEST(DecodeYaml, OnlyTheFirstDocumentIsRead) {
  const Case cases[] = {
      {"second document ignored", "enterprise: {logo: a.png}\n---\nenterprise: {logo: b.png, super_admins: [x]}\n",
       R"(enterprise: {logo: "a.png"})"},
      {"syntax error in second document", "enterprise: {logo: a.png}\n--- [\n: : ]]\n",
       R"(enterprise: {logo: "a.png"})"},
      {"content after end marker", "enterprise: {logo: a.png}\n...\nenterprise: ][\n",
       R"(enterprise: {logo: "a.png"})"},
      {"invalid bytes after the first document", "enterprise:\n  logo: a.png\n--- \xFF\xFE\x01\n",
       R"(enterprise: {logo: "a.png"})"},
      {"control character after end marker", "--- {enterprise: {logo: a.png}}\n...\n\x01\x02",
       R"(enterprise: {logo: "a.png"})"},
      {"undefined alias in second document", "enterprise: {logo: a.png}\n---\n*nowhere\n",
       R"(enterprise: {logo: "a.png"})"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// UTF-16 text with a byte-order mark in front, in the given byte order.
std::string Utf16(std::u16string_view text, bool big_endian) {
  // The mark is added as an ordinary unit so that it goes through the same byte swap as the text:
  // FF FE in little-endian, FE FF in big-endian. Without it the bytes are taken for UTF-8 and fail
  // at the first NUL, as a case further down shows.
  std::u16string units = u"\uFEFF";
  units += text;
  std::string out;
  // Characters beyond U+FFFF are already two units in a u16string, so surrogate pairs need no
  // handling of their own; each unit is written in the given byte order.
  for (char16_t unit : units) {
    char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    // The braces make a string of these two characters. With parentheses the first one would be
    // taken as a count and the second as the character to repeat.
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The reader hands libyaml large pieces of input as far as it knows every
// character to be sound; what it must not hand over early is whatever
// libyaml would refuse behind the end of the first document. A long first
// document puts the bad bytes far beyond any single piece.
TEST(DecodeYaml, BadBytesBehindALongFirstDocumentAreNeverRead) {
  // The filler is a comment, not a value, so that the expected records stay short while the first
  // document grows past 100,000 bytes, and past 200,000 in UTF-16.
  const std::string comment = "# " + std::string(100'000, 'x') + "\n";
  const std::string doc = "enterprise: {logo: a.png}\n" + comment + "...\n";
  const std::u16string doc16 = u"enterprise: {logo: a.png}\n# " + std::u16string(100'000, u'x') + u"\n...\n";
  const std::string want = R"(enterprise: {logo: "a.png"})";
  // Each tail is written in the byte order of the text before it. The lone low surrogate U+DC00 is
  // 00 DC behind the little-endian text, and the unpaired high surrogate U+D800 followed by "A" is
  // D8 00 00 41 behind the big-endian one. Tails with a NUL need the s suffix, or nothing from the
  // NUL on would be appended.
  const Case cases[] = {
      {"invalid lead byte", doc + "\xFF", want},
      {"overlong form", doc + "\xC0\x80", want},
      {"surrogate written in UTF-8", doc + "\xED\xA0\x80", want},
      {"above U+10FFFF", doc + "\xF4\x90\x80\x80", want},
      {"truncated sequence", doc + "\xE2\x82", want},
      {"control character", doc + "\x01", want},
      {"delete", doc + "\x7F", want},
      {"C1 control", doc + "\xC2\x80", want},
      {"non-character U+FFFE", doc + "\xEF\xBF\xBE", want},
      {"NUL", doc + "\0"s, want},
      {"UTF-16 lone low surrogate", Utf16(doc16, false) + "\x00\xDC"s, want},
      {"UTF-16 high surrogate without its pair", Utf16(doc16, true) + "\xD8\x00\x00\x41"s, want},
      {"UTF-16 control character", Utf16(doc16, false) + "\x01\x00"s, want},
      {"UTF-16 non-character U+FFFE", Utf16(doc16, true) + "\xFF\xFE"s, want},
      {"UTF-16 odd trailing byte", Utf16(doc16, false) + "\x41", want},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// Whatever the encoding of the file, text arrives in the records as UTF-8, and the byte-order mark
// does not become part of the first key.
TEST(DecodeYaml, Encodings) {
  const std::u16string doc = u"enterprise:\n  logo: caf\u00e9.png\n  super_admins: [\u00f8le, \U0001F600]\n";
  const std::string want =
      "enterprise: {logo: \"caf\xC3\xA9.png\", super_admins: [\"\xC3\xB8le\", \"\xF0\x9F\x98\x80\"]}";
  // The UTF-8 mark is a literal of its own because a \x escape takes in every hex digit that
  // follows. Joined to the next literal, the "e" of enterprise would be read as part of \xBF.
  const Case cases[] = {
      {"UTF-8", "enterprise:\n  logo: caf\xC3\xA9.png\n  super_admins: [\xC3\xB8le, \xF0\x9F\x98\x80]\n", want},
      {"UTF-8 with byte-order mark",
       "\xEF\xBB\xBF"
       "enterprise:\n  logo: caf\xC3\xA9.png\n  super_admins: [\xC3\xB8le, \xF0\x9F\x98\x80]\n",
       want},
      {"UTF-16 little-endian", Utf16(doc, false), want},
      {"UTF-16 big-endian", Utf16(doc, true), want},
  };
  for (const Case& c : cases) ExpectDecodes(c);

  // Characters of two to four bytes, and surrogate pairs, across the
  // pieces the input is handed over in.
  std::u16string long_name;
  std::string long_name_utf8;
  // Each round adds one character of two, one of three and one of four bytes, nine bytes in UTF-8
  // and eight in UTF-16, so the values reach 270,000 and 240,000 bytes. As nine is odd, pieces of
  // a power-of-two length cut the UTF-8 text at varying points inside characters.
  for (int i = 0; i < 30'000; ++i) {
    long_name += u"\u00e9\u20ac\U0001F600";
    long_name_utf8 += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  }
  const std::string long_want = R"(enterprise: {logo: ")" + long_name_utf8 + R"("})";
  const Case long_cases[] = {
      {"long UTF-8 text", "enterprise: {logo: " + long_name_utf8 + "}\n", long_want},
      {"long UTF-16 little-endian text", Utf16(u"enterprise: {logo: " + long_name + u"}\n", false), long_want},
      {"long UTF-16 big-endian text", Utf16(u"enterprise: {logo: " + long_name + u"}\n", true), long_want},
  };
  for (const Case& c : long_cases) ExpectDecodes(c);
}

TEST(DecodeYaml, BadBytesAndCharactersNameTheirLine) {
  const Case cases[] = {
      {"invalid UTF-8 lead byte", "enterprise:\n  logo: \xFF.png\n",
       "YAML syntax error on line 2: invalid leading UTF-8 octet (0xFF)"},
      {"invalid UTF-8 continuation", "a: 1\r\nb: 2\r\n\r\nenterprise: {logo: \xC3\x28}\n",
       "YAML syntax error on line 4: invalid trailing UTF-8 octet (0x28)"},
      {"truncated UTF-8 at the end", "enterprise: {logo: x}\n# \xE2\x82",
       "YAML syntax error on line 2: incomplete UTF-8 octet sequence"},
      {"control character", "enterprise:\n  logo: a\x01.png\n",
       "YAML syntax error on line 2: control characters are not allowed (0x01)"},
      {"delete character", "a: 1\rb: 2\renterprise: {logo: \x7F}\n",
       "YAML syntax error on line 3: control characters are not allowed (0x7F)"},
      {"NUL byte", "enterprise:\n\n  logo: a\0b\n"s,
       "YAML syntax error on line 3: control characters are not allowed (0x00)"},
      {"UTF-16 without byte-order mark", "e\0n\0t\0:\0 \0x\0\n\0"s,
       "YAML syntax error on line 1: control characters are not allowed (0x00)"},
      {"UTF-16 with a control character", Utf16(u"enterprise:\n\n  logo: \u0002\n", true),
       "YAML syntax error on line 3: control characters are not allowed (0x02)"},
      {"UTF-16 lone surrogate", Utf16(u"a: 1\nb: 2\nlogo: x", false) + "\x00\xDC"s,
       "YAML syntax error on line 3: unexpected low surrogate area (0xDC00)"},
      {"invalid byte far into the document",
       [] {
         std::string doc;
         // 50,000 lines of five bytes put the bad byte 250,000 bytes into the input, so the line
         // count has to carry on correctly from one piece of input to the next. The key is unknown
         // and leaves no trace in the result.
         for (int i = 0; i < 50'000; ++i) doc += "a: 1\n";
         return doc + "enterprise: {logo: \xFF}\n";
       }(),
       "YAML syntax error on line 50001: invalid leading UTF-8 octet (0xFF)"},
      {"UTF-16 control character far into the document",
       [] {
         std::u16string doc;
         // The same 50,000 lines take 500,000 bytes here. The expected line is again 50001, so
         // breaks have to be counted in characters and not in bytes.
         for (int i = 0; i < 50'000; ++i) doc += u"a: 1\n";
         return Utf16(doc + u"enterprise: {logo: \u0001}\n", false);
       }(),
       "YAML syntax error on line 50001: control characters are not allowed (0x01)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Error(c.yaml), c.want);
  }
}

TEST(DecodeYaml, SyntaxErrorsNameTheLineAndDecodeNothing) {
  const Case cases[] = {
      {"unclosed flow sequence", "enterprise:\n  logo: a.png\n  super_admins: [ops\n",
       "YAML syntax error on line 4: did not find expected ',' or ']' (while parsing a flow sequence from line 3)"},
      {"bad indentation", "enterprise:\n  logo: a.png\n super_admins: [ops]\n",
       "YAML syntax error on line 3: did not find expected key (while parsing a block mapping from line 1)"},
      {"value where a key is expected", "enterprise:\n  logo: a.png: b\n",
       "YAML syntax error on line 2: mapping values are not allowed in this context"},
      {"unterminated quote", "enterprise:\n  logo: \"a.png\n",
       "YAML syntax error on line 3: found unexpected end of stream (while scanning a quoted scalar from line 2)"},
      {"tab as indentation", "enterprise:\n\tlogo: a.png\n",
       "YAML syntax error on line 2: found character that cannot start any token (while scanning for the next "
       "token from line 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Error() would throw the records away, but this test has to look at them after the failure. A
    // syntax error anywhere in the document must surface before decoding starts, unlike a
    // mismatch, which leaves the well-formed fields in place.
    Config config;
    kit::Status status = DecodeYaml(c.yaml, config);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, c.want);
    // The fields before the error are well-formed but still left alone.
    EXPECT_FALSE(config.Enterprise.has_value());
  }
}

// These documents are well-formed YAML, so the message says "YAML error" and not "YAML syntax
// error", and it names the line of the alias, not of the anchor. Aliases under unknown keys are
// checked as well. An alias to a node that is still open is refused, because a tree containing
// itself would have no end for whoever walks it.
TEST(DecodeYaml, AliasErrors) {
  const Case cases[] = {
      {"undefined anchor", "enterprise:\n  logo: *missing\n",
       "YAML error on line 2: alias *missing refers to an anchor that is not defined"},
      {"undefined anchor under an unknown key", "other: [*missing]\nenterprise: {logo: a}\n",
       "YAML error on line 1: alias *missing refers to an anchor that is not defined"},
      {"alias before its anchor", "a: *x\nb: &x 1\n",
       "YAML error on line 1: alias *x refers to an anchor that is not defined"},
      {"list that contains itself", "a: &loop [a, [b, *loop]]\n",
       "YAML error on line 1: alias *loop refers to the anchored node that contains it"},
      {"mapping that contains itself", "enterprise: &e\n  theme:\n    custom: *e\n",
       "YAML error on line 3: alias *e refers to the anchored node that contains it"},
      {"mapping that merges itself", "enterprise: &e\n  <<: *e\n",
       "YAML error on line 2: alias *e refers to the anchored node that contains it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Error(c.yaml), c.want);
  }
}

// Documents that multiply themselves through aliases: each must be refused
// while it is read, long before the expansion could use up time or memory.
TEST(DecodeYaml, AliasExpansionIsBounded) {
  // Each further letter is a list of nine aliases to the letter before, so the few lines up to i
  // stand for 9 to the power of 9, over 387 million, scalars.
  std::string laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    // The braces append single characters, giving "b: &b [" for the letter b. The loop below then
    // adds " *a,*a" and so on, up to nine aliases.
    laughs.append({c, ':', ' ', '&', c, ' ', '['});
    for (int i = 0; i < 9; ++i) laughs.append({i == 0 ? ' ' : ',', '*', static_cast<char>(c - 1)});
    laughs += "]\n";
  }
  laughs += "enterprise: {super_admins: *i}\n";

  std::string merges = "m0: &m0 {rgb_link_1: x}\n";
  // Each mapping merges the one before it twice, so the copies of m0 double at every step and m63
  // stands for 2 to the power of 63 of them. This reaches the same growth through "<<" keys
  // instead of lists.
  for (int i = 1; i < 64; ++i) {
    std::string name = "m", previous = "*m";
    name += std::to_string(i);
    previous += std::to_string(i - 1);
    merges.append(name).append(": &").append(name).append(" {<<: [").append(previous).append(", ").append(previous);
    merges.append("]}\n");
  }
  merges += "enterprise: {theme: {custom: *m63}}\n";

  // Quadratic rather than exponential: one big section repeated by alias.
  std::string repeats = "x: &e {super_admins: [";
  for (int i = 0; i < 20000; ++i) repeats += i == 0 ? "a" : ",a";
  repeats += "]}\n";
  // 20,000 aliases to a list of 20,000 entries would decode 400 million entries, although no alias
  // refers to another.
  for (int i = 0; i < 20000; ++i) repeats += "enterprise: *e\n";

  // Only the shape of the message is compared for the three, because the line, the limit and the
  // unit it is counted in may differ between them.
  for (const std::string& doc : {laughs, merges, repeats}) {
    std::string error = Error(doc);
    EXPECT_THAT(error, StartsWith("YAML error on line "));
    EXPECT_THAT(error, HasSubstr(": aliases expand the document by more than "));
  }
  EXPECT_EQ(Error(laughs), "YAML error on line 5: aliases expand the document by more than 10000 nodes");
}

// A long value repeated by aliases: few nodes, but many bytes for whoever
// reads the document. `repeats` aliases to a scalar of `length` bytes in
// super_admins, starting on line 4, with `padding` bytes of comment behind.
std::string RepeatedValue(std::size_t length, std::size_t repeats, std::size_t padding = 0) {
  std::string doc = "big: &big " + std::string(length, 'a') + "\nenterprise:\n  super_admins:\n";
  for (std::size_t i = 0; i < repeats; ++i) doc += "  - *big\n";
  // The padding comes last so that it changes the size of the file and nothing else; line numbers
  // stay as they are.
  if (padding != 0) doc += "# " + std::string(padding, 'p') + "\n";
  return doc;
}

// The error, or "accepted" without the records, which here are too long
// to show.
std::string Refusal(std::string_view yaml) {
  Config config;
  kit::Status status = DecodeYaml(yaml, config);
  return status ? "accepted" : status.error().message;
}

// Each alias counts the text it repeats plus 32 bytes per node, against
// the larger of 1 MiB and the size of the file.
TEST(DecodeYaml, AliasExpansionInBytesIsBounded) {
  // A 27 KB file that would decode to 20 MB; refused at the 88th alias,
  // the first to take the total past 1 MiB (88 * 12032 > 1048576).
  EXPECT_EQ(Refusal(RepeatedValue(12'000, 1'700)),
            "YAML error on line 91: aliases expand the document by more than 1048576 bytes");

  // Exactly 1 MiB is allowed, one byte more is not.
  Config config;
  // 65,504 bytes of text plus 32 for the node make 65,536, and sixteen of those are exactly
  // 1,048,576.
  kit::Status status = DecodeYaml(RepeatedValue(65'504, 16), config);
  ASSERT_TRUE(status) << status.error().message;
  // The checks below reach through both optionals, so the test has to end here if either is empty.
  ASSERT_TRUE(config.Enterprise && config.Enterprise->SuperAdmins);
  EXPECT_EQ(config.Enterprise->SuperAdmins->size(), 16u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 64 KB each.
  EXPECT_TRUE((*config.Enterprise->SuperAdmins)[15] == std::string(65'504, 'a'));
  EXPECT_EQ(Refusal(RepeatedValue(65'505, 16)),
            "YAML error on line 19: aliases expand the document by more than 1048576 bytes");

  // Past 1 MiB the file's own size is the bound: 24 repeats of 64 KiB fit
  // in a file of 1.6 MB, but in one of 1.2 MB the 20th is one too many.
  const std::string padded = RepeatedValue(65'504, 24, 1'600'000);
  // Guards the premise of the next check: the 24 repeats count 1,572,864 bytes, and the file has
  // to be larger than that for them to be accepted.
  ASSERT_GT(padded.size(), 24u * 65'536u);
  EXPECT_EQ(Refusal(padded), "accepted");
  const std::string short_padded = RepeatedValue(65'504, 24, 1'200'000);
  EXPECT_EQ(Refusal(short_padded), "YAML error on line 23: aliases expand the document by more than " +
                                       std::to_string(short_padded.size()) + " bytes");

  // A megabyte repeated 190 000 times in a file of under 3 MB is refused at
  // the third alias, before anything is decoded.
  const std::string huge = RepeatedValue(1 << 20, 190'000);
  // Each alias counts 1,048,608 bytes. Two make 2,097,216, which the file's own 2.7 MB still
  // covers, and a third makes 3,145,824, which it does not.
  EXPECT_EQ(Refusal(huge),
            "YAML error on line 6: aliases expand the document by more than " + std::to_string(huge.size()) + " bytes");
}

// The tree keeps what a reader of the schema can reach and what an alias
// may still put there; everything else is checked and dropped.
TEST(ParseFirstYamlDocument, KeepsOnlyWhatCanBeRead) {
  // A schema of one section with one key, so that "skip" is out of reach for the key table and the
  // test does not depend on the real configuration keys.
  static constexpr YamlField kRootFields[] = {{"keep", ConfigKind::kTextList}};
  static constexpr YamlSection kSchema[] = {kRootFields};
  std::string items = "a";
  for (int i = 1; i < 10'000; ++i) items += ", a";

  const std::string skipped = "skip: [" + items + "]\nkeep: [b]\n";
  kit::Result<YamlTree> tree = ParseFirstYamlDocument(skipped, kSchema);
  ASSERT_TRUE(tree) << tree.error().message;
  // The skipped list is about 30,000 bytes of input, so a bound of 100 holds only if its entries
  // leave nothing behind in the tree, not even a small record each.
  EXPECT_LT(tree->StoredBytes(), 100u);

  // Anchored, the list is kept, whole and compact, and read through the
  // alias.
  const std::string anchored = "skip: &a [" + items + "]\nkeep: *a\n";
  tree = ParseFirstYamlDocument(anchored, kSchema);
  ASSERT_TRUE(tree) << tree.error().message;
  // An entry takes three bytes in the document, so twice the file's size leaves about six bytes of
  // storage for each of the 10,000 entries. Storing a full-sized node per entry would go past
  // this.
  EXPECT_LE(tree->StoredBytes(), 2 * anchored.size());
  auto pairs = tree->children(*tree->root());
  // A mapping's children come as key, value, key, value, so two of them mean one pair. The "skip"
  // pair is gone from the root although its anchored list is still kept; the copy into a vector
  // allows access by index.
  std::vector<YamlNodeId> root(pairs.begin(), pairs.end());
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(tree->text(root[0]), "keep");
  // The value of "keep" is an alias node, and Resolve leads from it to the list it refers to. Its
  // children are the entries of that list.
  auto list = tree->children(tree->Resolve(root[1]));
  EXPECT_EQ(std::distance(list.begin(), list.end()), 10'000);
  EXPECT_EQ(tree->text(*list.begin()), "a");
}

TEST(DecodeYaml, NestingIsBounded) {
  // The lists hang under an unknown key, so the limit is shown to hold for skipped values too.
  // With the root and the enterprise mapping above them, 998 lists reach level 1000 and 999 go one
  // past it.
  auto nested = [](std::size_t depth) {
    return "enterprise:\n  other: " + std::string(depth, '[') + std::string(depth, ']') + "\n  logo: a.png\n";
  };
  // Two mappings stand above the innermost list.
  ExpectDecodes({"deep but allowed", nested(998), R"(enterprise: {logo: "a.png"})"});
  EXPECT_EQ(Error(nested(999)), "YAML error on line 2: collections nested deeper than 1000 levels");
  // A million open brackets must end in the same error as soon as the limit is passed. Following
  // them down first, for instance by recursion, could exhaust the stack.
  EXPECT_EQ(Error(nested(1'000'000)), "YAML error on line 2: collections nested deeper than 1000 levels");
}

// A mapping reached through two places is decoded twice, so a wrong field in it is reported twice,
// both times on the line where that field is written.
TEST(DecodeYaml, MismatchesAreAllListedInDocumentOrder) {
  // On one line the column decides, not the order of decoding, which takes
  // a section's own keys before merged ones and follows aliases back.
  EXPECT_EQ(Error("enterprise: {<<: {logo: [a]}, super_admins: b, theme: {custom: &c {rgb_link_1: {}}}}\n"
                  "enterprise: {theme: {custom: *c}}\n"),
            "decoding the YAML configuration failed:\n"
            "  line 1: enterprise.logo: found a list where text is expected\n"
            "  line 1: enterprise.super_admins: found text `b` where a list of text is expected\n"
            "  line 1: enterprise.theme.custom.rgb_link_1: found a mapping where text is expected\n"
            "  line 1: enterprise.theme.custom.rgb_link_1: found a mapping where text is expected");

  EXPECT_EQ(Error("enterprise:\n"
                  "  super_admins: ops\n"
                  "  logo: a.png\n"
                  "  theme: dark\n"),
            "decoding the YAML configuration failed:\n"
            "  line 2: enterprise.super_admins: found text `ops` where a list of text is expected\n"
            "  line 4: enterprise.theme: found text `dark` where a mapping is expected");

  EXPECT_EQ(Error("colours: &colours [red, green]\n"
                  "name: &name {first: a}\n"
                  "enterprise:\n"
                  "  logo: [a.png]\n"
                  "  super_admins:\n"
                  "    - ops\n"
                  "    - {name: qa}\n"
                  "    - [x]\n"
                  "    - *name\n"
                  "  theme:\n"
                  "    custom: *colours\n"
                  "  theme:\n"
                  "    custom:\n"
                  "      rgb_link_1: {r: 1}\n"
                  "      rgb_link_2: [1, 2]\n"
                  "      rgb_button_1: ok\n"
                  "  theme: [dark]\n"
                  "  <<: [{logo: b}, 5, *colours]\n"
                  "  <<: ~\n"
                  "enterprise: \"~\"\n"),
            "decoding the YAML configuration failed:\n"
            "  line 4: enterprise.logo: found a list where text is expected\n"
            "  line 7: enterprise.super_admins entry 2: found a mapping where text is expected\n"
            "  line 8: enterprise.super_admins entry 3: found a list where text is expected\n"
            "  line 9: enterprise.super_admins entry 4: found a mapping where text is expected\n"
            "  line 11: enterprise.theme.custom: found a list where a mapping is expected\n"
            "  line 14: enterprise.theme.custom.rgb_link_1: found a mapping where text is expected\n"
            "  line 15: enterprise.theme.custom.rgb_link_2: found a list where text is expected\n"
            "  line 17: enterprise.theme: found a list where a mapping is expected\n"
            "  line 18: enterprise.<< entry 2: found text `5` where a mapping to merge is expected\n"
            "  line 18: enterprise.<< entry 3: found a list where a mapping to merge is expected\n"
            "  line 19: enterprise.<<: found null where a mapping or a list of mappings to merge is expected\n"
            "  line 20: enterprise: found text `~` where a mapping is expected");
}

// A list of `count` wrong values, one per line from line 3 on.
std::string WrongAdmins(std::size_t count) {
  std::string yaml = "enterprise:\n  super_admins:\n";
  for (std::size_t i = 0; i < count; ++i) yaml += "    - []\n";
  return yaml;
}

std::string WrongAdminLine(std::size_t entry) {
  // The break comes first because the error has none at its end; the pieces are simply appended to
  // the heading.
  return "\n  line " + std::to_string(entry + 2) + ": enterprise.super_admins entry " + std::to_string(entry) +
         ": found a list where text is expected";
}

TEST(DecodeYaml, MismatchesBeyondAHundredAreCounted) {
  struct Count {
    std::size_t wrong;
    std::string tail;
  };
  // The counts stand on both sides of the limit: with exactly 100 there is no closing line, with
  // 101 it speaks of one "error" in the singular. A heading, 100 mismatches and the closing line
  // contain 101 line breaks, the same bound the fuzz target enforces.
  const Count counts[] = {
      {1, ""}, {100, ""}, {101, "\n  ... and 1 more error"}, {50'000, "\n  ... and 49900 more errors"}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.wrong);
    std::string want = "decoding the YAML configuration failed:";
    // The type is spelled out because std::min needs both arguments alike, and 100 alone would be
    // an int.
    for (std::size_t entry = 1; entry <= std::min<std::size_t>(c.wrong, 100); ++entry) want += WrongAdminLine(entry);
    EXPECT_EQ(Error(WrongAdmins(c.wrong)), want + c.tail);
  }
}

TEST(DecodeYaml, TheHundredListedAreTheFirstInTheDocument) {
  // The merge list is checked before the section's own keys are decoded,
  // so its 60 mismatches are found first though written last: the error
  // must still list the 60 administrators and then the first 40 of them.
  std::string yaml = WrongAdmins(60) + "  <<:\n";
  for (int i = 0; i < 60; ++i) yaml += "    - 1\n";
  std::string want = "decoding the YAML configuration failed:";
  for (std::size_t entry = 1; entry <= 60; ++entry) want += WrongAdminLine(entry);
  // The 60 administrators leave room for 40 of the merge entries. With 120 mismatches in all, 20
  // are left for the closing count. Keeping the first hundred found, instead of the first hundred
  // by position, would list all 60 merge entries and fail here.
  for (std::size_t entry = 1; entry <= 40; ++entry) {
    want += "\n  line " + std::to_string(entry + 63) + ": enterprise.<< entry " + std::to_string(entry) +
            ": found text `1` where a mapping to merge is expected";
  }
  EXPECT_EQ(Error(yaml), want + "\n  ... and 20 more errors");
}

TEST(DecodeYaml, MismatchLinesPointAtTheValue) {
  // Excerpts are cut before they are escaped: the first text stops after 32 characters and gets
  // dots, while the second has 26 characters and stays whole, though its escapes make it longer
  // than that on output. Control characters, including U+0085, are escaped and other non-ASCII
  // letters are left alone. Base64 without its closing "=" is refused, not repaired: "aGVsbG8="
  // decodes in an earlier test, "aGVsbG8" does not.
  const Case cases[] = {
      {"scalar root", "just text\n",
       "decoding the YAML configuration failed:\n"
       "  line 1: document root: found text `just text` where a mapping is expected"},
      {"sequence root", "\n\n- enterprise\n",
       "decoding the YAML configuration failed:\n"
       "  line 3: document root: found a list where a mapping is expected"},
      // The mapping is written on line 1 but put in place on line 3; its
      // fields are reported where they are written.
      {"through aliases",
       "bad: &bad {rgb_link_1: [x]}\n"
       "enterprise:\n"
       "  super_admins: *bad\n"
       "  theme: {custom: *bad}\n",
       "decoding the YAML configuration failed:\n"
       "  line 1: enterprise.theme.custom.rgb_link_1: found a list where text is expected\n"
       "  line 3: enterprise.super_admins: found a mapping where a list of text is expected"},
      {"long and multi-line scalars are cut and escaped",
       "enterprise:\n"
       "  super_admins: \"a name far longer than any excerpt should be\"\n"
       "  theme: \"tab\\tline\\nbell\\a del\\x7F nel\\N \\u00e9\"\n",
       "decoding the YAML configuration failed:\n"
       "  line 2: enterprise.super_admins: found text `a name far longer than any excer...` where a list of text "
       "is expected\n"
       "  line 3: enterprise.theme: found text `tab\\tline\\nbell\\x07 del\\x7F nel\\u0085 \xC3\xA9` where a mapping "
       "is expected"},
      {"invalid binary",
       "enterprise:\n"
       "  logo: !!binary aGVsbG8\n"
       "  super_admins: [!!binary '@@@@']\n",
       "decoding the YAML configuration failed:\n"
       "  line 2: enterprise.logo: found !!binary text `aGVsbG8` that is not valid base64\n"
       "  line 3: enterprise.super_admins entry 1: found !!binary text `@@@@` that is not valid base64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Error(c.yaml), c.want);
  }
}

// The wrong logo is left unset and decoding goes on to super_admins. This is what allows one error
// to list all mismatches, and it means that a filled Config alone is no sign of success: callers
// have to look at the status.
TEST(DecodeYaml, MismatchesDoNotStopDecoding) {
  Config config;
  kit::Status status = DecodeYaml("enterprise:\n  logo: [x]\n  super_admins: [ops]\n", config);
  ASSERT_FALSE(status);
  ASSERT_TRUE(config.Enterprise.has_value());
  EXPECT_EQ(Render(config), R"(enterprise: {super_admins: ["ops"]})");
}

}  // namespace
}  // namespace envwright
