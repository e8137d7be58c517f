// SPDX-License-Identifier: Apache-2.0
#include "envwright/json/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envwright/testing/config_render.h"

namespace envwright {
namespace {

using testing::RenderConfig;
using testing::Syntax;

// Runs DecodeJson on literal documents and compares the outcome as one string, so that decoded
// records and failures can share a table. ExpectDecoded hands each row to DecodeToDump, which
// decodes into a Config of its own and returns either the rendering or the error text. Two tests
// call DecodeJson themselves, because they look at the Config after a failure, which the dump
// leaves out. No state passes from one row to the next.
struct DecodeCase {
  std::string json;
  std::string want;  // RenderConfig of the records, or "error: " and the error text
};

// DecodeJson wants an empty Config, so each call makes one. On failure the records are dropped and
// just the message is returned. The rendering writes texts raw, without escapes, so a dump whose
// texts hold quotes or line breaks is not itself valid JSON.
std::string DecodeToDump(const std::string& json) {
  Config config;
  const kit::Status status = DecodeJson(json, config);
  return status ? RenderConfig(config, Syntax::kJson) : "error: " + status.error().message;
}

// The comparison is exact, so `want` must list keys in the order the renderer writes them,
// whatever the order in `json`: logo, then super_admins, then theme.
void ExpectDecoded(const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a failure. PrintToString quotes
    // the input and escapes its control characters, which keeps odd bytes readable in the failure
    // text.
    EXPECT_EQ(DecodeToDump(c.json), c.want) << "input: " << ::testing::PrintToString(c.json);
  }
}

// Besides the full document, the rows tell empty from absent: `{}` opens its section and `[]`
// creates its list before any content arrives, so both show up in the dump, while a key that was
// not given does not.
TEST(DecodeJsonTest, FillsEveryField) {
  ExpectDecoded({
      {R"({
        "enterprise": {
          "logo": "/srv/logo.png",
          "theme": {
            "custom": {
              "rgb_accent_1": "#111111",
              "rgb_background_accent_1": "#222222",
              "rgb_background_gradient_start": "#333333",
              "rgb_button_1": "#444444",
              "rgb_button_2": "#555555",
              "rgb_link_1": "#666666",
              "rgb_link_2": "#777777",
              "rgb_link_light": "#888888"
            }
          },
          "super_admins": ["alice", "bob"]
        }
      })",
       R"({"enterprise":{"logo":"/srv/logo.png","super_admins":["alice","bob"],"theme":{"custom":{)"
       R"("rgb_accent_1":"#111111","rgb_background_accent_1":"#222222","rgb_background_gradient_start":"#333333",)"
       R"("rgb_button_1":"#444444","rgb_button_2":"#555555","rgb_link_1":"#666666","rgb_link_2":"#777777",)"
       R"("rgb_link_light":"#888888"}}}})"},
      {"{}", "{}"},
      {R"({"enterprise":{}})", R"({"enterprise":{}})"},
      {R"({"enterprise":{"theme":{}}})", R"({"enterprise":{"theme":{}}})"},
      {R"({"enterprise":{"theme":{"custom":{}},"super_admins":[]}})",
       R"({"enterprise":{"super_admins":[],"theme":{"custom":{}}}})"},
      // Texts arrive exactly as decoded, escapes and all.
      {R"({"enterprise":{"logo":"a \"b\"\\c\u00e9\n"}})", "{\"enterprise\":{\"logo\":\"a \"b\"\\c\xC3\xA9\n\"}}"},
  });
}

// Every key the configuration has is read, each into its own place.
TEST(DecodeJsonTest, ReadsEveryKeyIntoItsPlace) {
  // The rendering serves as input and as expected output. This works while the values of
  // EveryKeySet need no escaping, because the renderer writes them raw.
  const std::string json = RenderConfig(testing::EveryKeySet(), Syntax::kJson);
  ExpectDecoded({{json, json}});
}

// A key that matches nothing in the innermost open section is no error: its place stays kNowhere
// and its value is passed over. That is why `super-admins` may hold a list and `custom` directly
// under `enterprise` an object without a mismatch; the `rgb_link_1` inside that `custom` is never
// looked up.
TEST(DecodeJsonTest, MatchesKeysInAnyLetterCase) {
  ExpectDecoded({
      {R"({"ENTERPRISE":{"Logo":"a.png","THEME":{"Custom":{"RGB_LINK_1":"#fff"}},"Super_Admins":["x"]}})",
       R"({"enterprise":{"logo":"a.png","super_admins":["x"],"theme":{"custom":{"rgb_link_1":"#fff"}}}})"},
      // KELVIN SIGN stands for k and LONG S for s, escaped or raw.
      {R"({"enterpri\u017Fe":{"\u017Fuper_admin\u017F":["x"],"theme":{"cu\u017Ftom":{"rgb_lin\u212A_light":"#abc"}}}})",
       R"({"enterprise":{"super_admins":["x"],"theme":{"custom":{"rgb_link_light":"#abc"}}}})"},
      {"{\"enterprise\":{\"theme\":{\"custom\":{\"RGB_LIN\xE2\x84\xAA_2\":\"#def\"}}}}",
       R"({"enterprise":{"theme":{"custom":{"rgb_link_2":"#def"}}}})"},
      // Near misses are keys the schema does not name.
      {R"({"enterprise":{"logo ":"a","l\u00F6go":"b","LOGO\u0000":"c","super-admins":["x"],"rgb_link_1":"#fff"}})",
       R"({"enterprise":{}})"},
      // A key is looked up only in its own section.
      {R"({"logo":"a","enterprise":{"custom":{"rgb_link_1":"#fff"},"enterprise":{"logo":"b"}}})",
       R"({"enterprise":{}})"},
      // Invalid bytes in a key become U+FFFD, which matches no name.
      {"{\"enterprise\":{\"log\xEF\":\"a\",\"\xC5\":\"b\"}}", R"({"enterprise":{}})"},
  });
}

// A skipped value is tracked by a counter of open containers. For `notes` it goes 1 at the outer
// `[`, 2 and back to 1 for the object, the same for the inner array, then 0 at the last `]`, which
// pops the frame so that the next `logo` is matched again. Numbers reach the decoder as text and
// are not converted, so 1e400 cannot overflow.
TEST(DecodeJsonTest, SkipsUnknownKeysWithTheirWholeValue) {
  ExpectDecoded({
      {R"({"version":3,"x":{"enterprise":{"logo":"no"}},"enterprise":{"logo":"yes.png"}})",
       R"({"enterprise":{"logo":"yes.png"}})"},
      // Any kind of value, at any depth, numbers of any size.
      {R"({"enterprise":{"notes":[{"logo":1},[null,true],"s",1e400],"logo":"a.png","theme":{"dark":false,)"
       R"("custom":{"rgb_link_1":"#fff","extra":{"rgb_link_2":"#000"}}}},"big":-123456789012345678901234567890})",
       R"({"enterprise":{"logo":"a.png","theme":{"custom":{"rgb_link_1":"#fff"}}}})"},
  });
}

// In the list rows, a new list starts empty and each entry first takes what the list just before
// it held at that index. With ["a","b"] then [null,"y",null], index 0 keeps "a", index 1 takes "b"
// and is overwritten by "y", and index 2 lies past the end and is empty. Only the latest list
// counts: after ["x"] has replaced ["a","b","c"], the old "b" and "c" cannot return.
TEST(DecodeJsonTest, DecodesRepeatedKeysInTurn) {
  ExpectDecoded({
      // The last text wins, whatever case each occurrence is written in.
      {R"({"enterprise":{"logo":"a","LOGO":"b","Logo":"c"}})", R"({"enterprise":{"logo":"c"}})"},
      // A later section adds to the record the earlier one made.
      {R"({"enterprise":{"logo":"a","theme":{"custom":{"rgb_link_1":"#1"}}},)"
       R"("enterprise":{"theme":{"custom":{"rgb_link_2":"#2","rgb_link_1":"#3"}}}})",
       R"({"enterprise":{"logo":"a","theme":{"custom":{"rgb_link_1":"#3","rgb_link_2":"#2"}}}})"},
      // A later null clears a section; a section after that starts afresh.
      {R"({"enterprise":{"logo":"a"},"enterprise":null})", "{}"},
      {R"({"enterprise":{"logo":"a"},"enterprise":null,"enterprise":{"super_admins":[]}})",
       R"({"enterprise":{"super_admins":[]}})"},
      {R"({"enterprise":{"theme":{"custom":{"rgb_link_1":"#1"}},"theme":{"custom":null}}})",
       R"({"enterprise":{"theme":{}}})"},
      {R"({"enterprise":{"theme":{"custom":{"rgb_link_1":"#1"}},"THEME":null}})", R"({"enterprise":{}})"},
      // A later list replaces the earlier one, shorter or longer.
      {R"({"enterprise":{"super_admins":["a","b","c"],"super_admins":["x"]}})",
       R"({"enterprise":{"super_admins":["x"]}})"},
      {R"({"enterprise":{"super_admins":["a"],"super_admins":["x","y"]}})",
       R"({"enterprise":{"super_admins":["x","y"]}})"},
      {R"({"enterprise":{"super_admins":["a","b"],"super_admins":[]}})", R"({"enterprise":{"super_admins":[]}})"},
      // A null entry keeps what the earlier list held at its index, and is
      // empty past its end.
      {R"({"enterprise":{"super_admins":["a","b"],"super_admins":[null,"y",null]}})",
       R"({"enterprise":{"super_admins":["a","y",""]}})"},
      {R"({"enterprise":{"super_admins":["a","b","c"],"super_admins":["x"],"super_admins":[null,null,null]}})",
       R"({"enterprise":{"super_admins":["x","",""]}})"},
      // A later null clears the list.
      {R"({"enterprise":{"super_admins":["a"],"super_admins":null}})", R"({"enterprise":{}})"},
      {R"({"enterprise":{"super_admins":["a"],"super_admins":null,"super_admins":[null]}})",
       R"({"enterprise":{"super_admins":[""]}})"},
  });
}

// Null is accepted for every kind of value but acts differently on each: a text stays as it was, a
// list becomes absent rather than empty, a section is removed with its content, and a null root
// resets the whole Config. An entry's slot is added before its null is looked at, which is how the
// list keeps its length.
TEST(DecodeJsonTest, NullLeavesTextsAndClearsSections) {
  ExpectDecoded({
      {"null", "{}"},
      {" null ", "{}"},
      {R"({"enterprise":null})", "{}"},
      {R"({"enterprise":{"theme":null}})", R"({"enterprise":{}})"},
      {R"({"enterprise":{"theme":{"custom":null}}})", R"({"enterprise":{"theme":{}}})"},
      {R"({"enterprise":{"super_admins":null}})", R"({"enterprise":{}})"},
      {R"({"enterprise":{"logo":null}})", R"({"enterprise":{}})"},
      {R"({"enterprise":{"logo":"a.png","logo":null}})", R"({"enterprise":{"logo":"a.png"}})"},
      {R"({"enterprise":{"theme":{"custom":{"rgb_button_1":"#1","rgb_button_1":null,"rgb_button_2":null}}}})",
       R"({"enterprise":{"theme":{"custom":{"rgb_button_1":"#1"}}}})"},
      // A null entry keeps its place in the list.
      {R"({"enterprise":{"super_admins":["a",null,"b"]}})", R"({"enterprise":{"super_admins":["a","","b"]}})"},
      {R"({"enterprise":{"super_admins":[null]}})", R"({"enterprise":{"super_admins":[""]}})"},
      // Quoted, "null" is ordinary text.
      {R"({"enterprise":{"logo":"null","super_admins":["null"]}})",
       R"({"enterprise":{"logo":"null","super_admins":["null"]}})"},
  });
}

TEST(DecodeJsonTest, ReportsAMismatchWithKindPathAndExpectedType) {
  // DecodeToDump puts "error: " in front; the rest is how Decoder::Mismatch begins its message.
  const std::string e = "error: cannot decode ";
  // Entry indexes start at 0 and count nulls too, so the object in [null,{"name":"a"}] is reported
  // at [1]. The path joins the keys of the open sections with dots and ends with the key of the
  // value itself; the root has no key and is called "the configuration".
  ExpectDecoded({
      {R"({"enterprise":{"theme":{"custom":{"rgb_accent_1":255}}}})",
       e + "number into enterprise.theme.custom.rgb_accent_1: expected text"},
      {R"({"enterprise":{"theme":{"custom":{"rgb_link_light":-1.5e400}}}})",
       e + "number into enterprise.theme.custom.rgb_link_light: expected text"},
      {R"({"enterprise":{"logo":true}})", e + "boolean into enterprise.logo: expected text"},
      {R"({"enterprise":{"logo":{"path":"a.png"}}})", e + "object into enterprise.logo: expected text"},
      {R"({"enterprise":{"logo":["a.png"]}})", e + "array into enterprise.logo: expected text"},
      {R"({"enterprise":{"super_admins":"alice"}})", e + "string into enterprise.super_admins: expected list of text"},
      {R"({"enterprise":{"super_admins":{"0":"alice"}}})",
       e + "object into enterprise.super_admins: expected list of text"},
      {R"({"enterprise":{"super_admins":0}})", e + "number into enterprise.super_admins: expected list of text"},
      {R"({"enterprise":{"super_admins":false}})", e + "boolean into enterprise.super_admins: expected list of text"},
      {R"({"enterprise":{"super_admins":["a",7]}})", e + "number into enterprise.super_admins[1]: expected text"},
      {R"({"enterprise":{"super_admins":[true]}})", e + "boolean into enterprise.super_admins[0]: expected text"},
      {R"({"enterprise":{"super_admins":[["a"]]}})", e + "array into enterprise.super_admins[0]: expected text"},
      {R"({"enterprise":{"super_admins":[null,{"name":"a"}]}})",
       e + "object into enterprise.super_admins[1]: expected text"},
      {R"({"enterprise":"yes"})", e + "string into enterprise: expected section"},
      {R"({"enterprise":[]})", e + "array into enterprise: expected section"},
      {R"({"enterprise":{"theme":1}})", e + "number into enterprise.theme: expected section"},
      {R"({"enterprise":{"theme":{"custom":true}}})", e + "boolean into enterprise.theme.custom: expected section"},
      {R"({"enterprise":{"theme":{"custom":["#fff"]}}})", e + "array into enterprise.theme.custom: expected section"},
      // The path names the schema's keys, not their spelling in the file.
      {R"({"ENTERPRISE":{"THEME":{"CUSTOM":{"RGB_LINK_1":0}}}})",
       e + "number into enterprise.theme.custom.rgb_link_1: expected text"},
      // Any root but an object or null.
      {"[]", e + "array into the configuration: expected section"},
      {R"("enterprise")", e + "string into the configuration: expected section"},
      {"1", e + "number into the configuration: expected section"},
      {"true", e + "boolean into the configuration: expected section"},
  });
}

// A mismatch is recorded and decoding goes on. Here the array under `logo` is kept as the error,
// and the later ones, the string for `super_admins` and the number for `rgb_link_2`, do not
// replace it.
TEST(DecodeJsonTest, ReportsTheFirstMismatchAndDecodesTheRest) {
  const std::string json = R"({"enterprise":{
      "logo":["a.png", 1],
      "super_admins":"alice",
      "theme":{"custom":{"rgb_link_1":"#fff","rgb_link_2":2}},
      "logo":"b.png"}})";
  Config config;
  const kit::Status status = DecodeJson(json, config);
  // The checks below read status.error(), which calls for a failed status, so the test stops here
  // otherwise.
  ASSERT_FALSE(status);
  // The array is one mismatch as a whole; nothing inside it is looked at.
  EXPECT_EQ(status.error().message, "cannot decode array into enterprise.logo: expected text");
  // DecodeJson hands over the records before it reports a mismatch. The second `logo` is therefore
  // stored, while `super_admins` and `rgb_link_2` stay absent because their values never reached a
  // field.
  EXPECT_EQ(RenderConfig(config, Syntax::kJson),
            R"({"enterprise":{"logo":"b.png","theme":{"custom":{"rgb_link_1":"#fff"}}}})");
}

// DecodeJson returns a failed parse before it moves its local records out or asks for a mismatch.
// Each document is well-formed up to a late error, so there is something to discard; the first
// also holds a mismatch, which must not be the error reported.
TEST(DecodeJsonTest, SyntaxErrorWinsOverMismatchAndDecodesNothing) {
  const std::vector<std::string> documents = {
      R"({"enterprise":{"logo":1}} x)",
      R"({"enterprise":{"logo":"a.png"}},)",
      R"({"enterprise":{"logo":"a.png"}}{"enterprise":{"logo":"b.png"}})",
      R"({"enterprise":{"logo":"a.png","super_admins":["a"]}, /* admins */ })",
  };
  for (const std::string& json : documents) {
    Config config;
    const kit::Status status = DecodeJson(json, config);
    ASSERT_FALSE(status) << json;
    // The column differs from document to document and is left open here; the line is 1 because
    // none of them contains a line break.
    EXPECT_TRUE(status.error().message.starts_with("JSON syntax error at line 1, column ")) << status.error().message;
    EXPECT_FALSE(config.Enterprise) << json;
  }
}

TEST(DecodeJsonTest, RejectsWhatOnlyLenientReadersAccept) {
  const std::string e = "error: JSON syntax error at line 1, column ";
  ExpectDecoded({
      {"", e + "1: expected a value, found end of input"},
      {"\n", "error: JSON syntax error at line 2, column 1: expected a value, found end of input"},
      {"\xEF\xBB\xBF{\"enterprise\":{}}", e + "1: expected a value, found a byte-order mark"},
      {"{\"enterprise\":{\"logo\":\"a\tb\"}}", e + "25: invalid string: control character U+0009 must be escaped"},
      {"{\"enterprise\":{\"logo\":'a.png'}}", e + "23: expected a value, found \"'\""},
      {"{\"enterprise\":{\"super_admins\":[\"a\",]}}", e + "36: expected a value, found ']'"},
      {"{enterprise:{}}", e + "2: expected an object key, found 'e'"},
  });
}

// Bytes that are not UTF-8 are replaced, not refused, and the text around them survives: 0xE9
// could begin a three-byte sequence, but the `.` after it is kept. When adding rows, mind that a
// C++ \x escape takes in every hex digit that follows it.
TEST(DecodeJsonTest, ReplacesInvalidBytesInValues) {
  // U+FFFD in UTF-8, spliced between the pieces of the expected dumps.
  const std::string r = "\xEF\xBF\xBD";
  ExpectDecoded({
      // Latin-1 text: each stray byte becomes one U+FFFD.
      {"{\"enterprise\":{\"logo\":\"caf\xE9.png\",\"super_admins\":[\"J\xF6rg\",\"\xFF\xFE\"]}}",
       R"({"enterprise":{"logo":"caf)" + r + ".png\",\"super_admins\":[\"J" + r + "rg\",\"" + r + r + "\"]}}"},
      {R"({"enterprise":{"logo":"\ud83d.png"}})", R"({"enterprise":{"logo":")" + r + ".png\"}}"},
  });
}

// The decoder keeps one frame for a skipped value however deep it goes, and only its counter
// climbs to 200,000 and back. The first row also shows that the count ends exactly at zero, since
// `enterprise` after it is still decoded.
TEST(DecodeJsonTest, SurvivesDeepNesting) {
  constexpr size_t kDepth = 200'000;
  // The brackets must balance, or the syntax error would take the place of the mismatches expected
  // below. In the `super_admins` row the list has its own bracket, so the outermost one of `deep`
  // is entry 0.
  const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
  ExpectDecoded({
      {R"({"skipped":)" + deep + R"(,"enterprise":{"logo":"a.png"}})", R"({"enterprise":{"logo":"a.png"}})"},
      {R"({"enterprise":{"logo":)" + deep + "}}", "error: cannot decode array into enterprise.logo: expected text"},
      {R"({"enterprise":{"super_admins":[)" + deep + "]}}",
       "error: cannot decode array into enterprise.super_admins[0]: expected text"},
      {deep, "error: cannot decode array into the configuration: expected section"},
  });
}

}  // namespace
}  // namespace envwright
