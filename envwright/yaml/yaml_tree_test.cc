// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace envwright {
namespace {

constexpr YamlField kRootFields[] = {{"keep", ConfigKind::kTextList}};
constexpr YamlSection kSchema[] = {kRootFields};

// The entries of the list under "keep" in `yaml`.
std::vector<YamlNodeId> Entries(const YamlTree& tree) {
  std::vector<YamlNodeId> pairs(tree.children(*tree.root()).begin(), tree.children(*tree.root()).end());
  if (pairs.size() != 2) return {};
  auto list = tree.children(tree.Resolve(pairs[1]));
  return std::vector<YamlNodeId>(list.begin(), list.end());
}

// A scalar as written in a document, and whether it reads as null and as
// the merge key.
struct ScalarMeaning {
  const char* scalar;
  bool null;
  bool merge;
};

TEST(YamlTree, NullsAndMergeKeysAreWhatTheDocumentWrites) {
  const ScalarMeaning cases[] = {
      {"~", true, false},         {"null", true, false},       {"Null", true, false}, {"NULL", true, false},
      {"", true, false},          {"!!null x", true, false},   {"'~'", false, false}, {"\"null\"", false, false},
      {"nuLL", false, false},     {"!!str ~", false, false},   {"<<", false, true},   {"'<<'", false, false},
      {"!!merge x", false, true}, {"!local <<", false, false},
  };
  for (const ScalarMeaning& c : cases) {
    SCOPED_TRACE(c.scalar);
    // Each scalar once as itself and once through an alias.
    const std::string yaml = "keep: [&a " + std::string(c.scalar) + ", *a]\n";
    kit::Result<YamlTree> tree = ParseFirstYamlDocument(yaml, kSchema);
    ASSERT_TRUE(tree) << tree.error().message;
    std::vector<YamlNodeId> entries = Entries(*tree);
    ASSERT_EQ(entries.size(), 2u);
    for (YamlNodeId id : entries) {
      EXPECT_EQ(tree->IsNull(id), c.null);
      EXPECT_EQ(tree->IsMergeKey(id), c.merge);
    }
    EXPECT_EQ(tree->node(entries[1]).kind, YamlNode::Kind::kAlias);
    EXPECT_EQ(tree->Resolve(entries[1]), entries[0]);
    EXPECT_EQ(tree->text(entries[1]), tree->text(entries[0]));
  }
}

TEST(YamlTree, CollectionsAreNeitherNullNorMergeKeys) {
  kit::Result<YamlTree> tree = ParseFirstYamlDocument("keep: [&a [], *a]\n", kSchema);
  ASSERT_TRUE(tree) << tree.error().message;
  std::vector<YamlNodeId> entries = Entries(*tree);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(tree->IsNull(entries[1]));
  EXPECT_EQ(tree->ResolvedNode(entries[1]).kind, YamlNode::Kind::kSequence);
  EXPECT_EQ(tree->text(entries[1]), "");
}

// The alias bounds are the larger of the minimum asked for and the size of
// the input, so a big file may repeat as much as it holds.
TEST(ParseFirstYamlDocument, AliasLimitsGrowWithTheInput) {
  // Two aliases, each repeating 4 nodes and 131 bytes, in a file of 31.
  const std::string doc = "l: &l [a, b, c]\nkeep: *l\nx: *l\n";
  auto error = [](std::string_view yaml, YamlAliasLimits limits) {
    kit::Result<YamlTree> tree = ParseFirstYamlDocument(yaml, kSchema, limits);
    return tree ? "accepted" : tree.error().message;
  };
  EXPECT_EQ(error(doc, {.min_nodes = 0, .min_bytes = 262}), "accepted");
  EXPECT_EQ(error(doc, {.min_nodes = 0, .min_bytes = 261}),
            "YAML error on line 3: aliases expand the document by more than 261 bytes");

  const std::string short_padded = doc + "# " + std::string(160, 'p') + "\n";
  EXPECT_EQ(error(short_padded, {.min_nodes = 0, .min_bytes = 0}),
            "YAML error on line 3: aliases expand the document by more than " + std::to_string(short_padded.size()) +
                " bytes");
  const std::string padded = doc + "# " + std::string(300, 'p') + "\n";
  EXPECT_EQ(error(padded, {.min_nodes = 0, .min_bytes = 0}), "accepted");
}

TEST(ParseFirstYamlDocument, ReadsUtf16AndStopsAfterTheFirstDocument) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string_view("keep: [\xE9]\n...\n")) utf16 += {c, '\0'};
  utf16 += "\x00\xDC";  // a lone low surrogate, never read
  kit::Result<YamlTree> tree = ParseFirstYamlDocument(utf16, kSchema);
  ASSERT_TRUE(tree) << tree.error().message;
  std::vector<YamlNodeId> entries = Entries(*tree);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(tree->text(entries[0]), "\xC3\xA9");
  EXPECT_EQ(tree->node(entries[0]).line, 1u);

  tree = ParseFirstYamlDocument("", kSchema);
  ASSERT_TRUE(tree) << tree.error().message;
  EXPECT_FALSE(tree->root());
}

}  // namespace
}  // namespace envwright
