// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_tree_builder.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace envwright {
namespace {

constexpr YamlField kRootFields[] = {{"enterprise", ConfigKind::kSection, 1}, {"keep", ConfigKind::kTextList}};
constexpr YamlField kEnterpriseFields[] = {{"logo", ConfigKind::kText}};
constexpr YamlSection kSchema[] = {kRootFields, kEnterpriseFields};

// The builder fed with the events of `yaml` as libyaml reads them, under
// its own budgets rather than those ParseFirstYamlDocument derives.
kit::Result<YamlTree> Build(std::string_view yaml, std::uint64_t node_budget = 1'000'000,
                            std::uint64_t byte_budget = 1'000'000) {
  YamlEventReader events(yaml);
  return YamlTreeBuilder(kSchema, yaml.size(), node_budget, byte_budget).Build(events);
}

// The nodes the tree holds, in flow style; an alias shows as * before the
// node it refers to.
std::string Render(const YamlTree& tree, YamlNodeId id) {
  YamlNode n = tree.node(id);
  switch (n.kind) {
    case YamlNode::Kind::kScalar: return std::string(n.text);
    case YamlNode::Kind::kAlias: return std::string("*").append(Render(tree, tree.Resolve(id)));
    default: break;
  }
  bool mapping = n.kind == YamlNode::Kind::kMapping;
  std::string out = mapping ? "{" : "[";
  int i = 0;
  for (YamlNodeId child : tree.children(id)) {
    out += i == 0 ? "" : (mapping && i % 2 == 1 ? ": " : ", ");
    out += Render(tree, child);
    ++i;
  }
  return out + (mapping ? "}" : "]");
}

// What the tree built from `yaml` holds, or the error.
std::string Kept(std::string_view yaml) {
  kit::Result<YamlTree> tree = Build(yaml);
  if (!tree) return tree.error().message;
  return tree->root() ? Render(*tree, *tree->root()) : "no root";
}

std::string Error(std::string_view yaml, std::uint64_t node_budget, std::uint64_t byte_budget = 1'000'000) {
  kit::Result<YamlTree> tree = Build(yaml, node_budget, byte_budget);
  return tree ? "built" : tree.error().message;
}

// A document and what Kept() gives for it.
struct Case {
  const char* name;
  const char* yaml;
  const char* kept;
};

void ExpectKept(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Kept(c.yaml), c.kept) << c.name;
}

TEST(YamlTreeBuilder, KeepsWhatTheSchemaReaches) {
  const Case cases[] = {
      {"unknown keys dropped at every level", "other: 1\nkeep: [a, b]\nenterprise: {logo: x, colour: red}\n",
       "{keep: [a, b], enterprise: {logo: x}}"},
      {"a value of the wrong shape is kept for the reader to refuse", "keep: {a: 1}\nenterprise: [logo]\n",
       "{keep: {}, enterprise: []}"},
      {"a collection as a key names nothing", "{[keep]: [a], keep: [b]}\n", "{keep: [b]}"},
      {"merges keep the section's keys", "enterprise: {<<: [{logo: m, x: 1}, {keep: [c]}]}\n",
       "{enterprise: {<<: [{logo: m}, {}]}}"},
      // Where an alias may take it is unknown, so an anchored node keeps
      // every key that any section reads, in any section.
      {"an anchored node keeps the keys of every section",
       "other: &o {logo: x, keep: {enterprise: [k], n: 1}, n: 1}\nenterprise: *o\n",
       "{enterprise: *{logo: x, keep: {enterprise: [k]}}}"},
      {"an alias as a key names what its scalar names", "k: &k keep\n*k : [a]\n", "{*keep: [a]}"},
      {"an anchored node is not listed where it stands", "other: &o [a]\nkeep: [b]\n", "{keep: [b]}"},
      {"a later anchor of the same name replaces the earlier", "a: &x [1]\nb: &x [1, 2, 3]\nkeep: *x\n",
       "{keep: *[1, 2, 3]}"},
      {"no document", "", "no root"},
      {"a scalar root", "just text\n", "just text"},
  };
  ExpectKept(cases);
}

TEST(YamlTreeBuilder, AnUnreadSubtreeCostsNoStore) {
  std::string big = "other: [";
  for (int i = 0; i < 10'000; ++i) big += "{name: entry, list: [a, b, c]}, ";
  big += "last]\n";
  kit::Result<YamlTree> small = Build("keep: [b]\n");
  kit::Result<YamlTree> with_big = Build(big + "keep: [b]\n");
  ASSERT_TRUE(small && with_big);
  EXPECT_EQ(with_big->StoredBytes(), small->StoredBytes());
  EXPECT_EQ(Render(*with_big, *with_big->root()), "{keep: [b]}");
}

TEST(YamlTreeBuilder, AliasesToMissingOrEnclosingAnchorsFail) {
  const Case cases[] = {
      {"undefined", "keep: [*nowhere]\n",
       "YAML error on line 1: alias *nowhere refers to an anchor that is not defined"},
      {"defined later", "keep: *x\nother: &x [a]\n",
       "YAML error on line 1: alias *x refers to an anchor that is not defined"},
      {"in an unread place", "other:\n  deep: [*x]\n",
       "YAML error on line 2: alias *x refers to an anchor that is not defined"},
      {"inside its own anchored mapping, deep down", "other: &o\n  keep: [a, {b: [*o]}]\n",
       "YAML error on line 2: alias *o refers to the anchored node that contains it"},
      {"inside an anchored list that is read", "keep: &k [a, *k]\n",
       "YAML error on line 1: alias *k refers to the anchored node that contains it"},
      // Once the anchored collection has closed, an alias to it is no loop.
      {"after the anchored node's end", "other: &e [a]\nkeep: *e\n", "{keep: *[a]}"},
  };
  ExpectKept(cases);
}

// The budgets count every alias, read or not, and refuse the first that
// takes either total past its bound; exactly the bound is allowed.
TEST(YamlTreeBuilder, AliasBudgetsAreExact) {
  // Each alias to the list repeats 4 nodes (the list and its three
  // entries) and 4 * 32 + 3 bytes.
  const char* doc = "l: &l [a, b, c]\nx: *l\ny: *l\n";
  EXPECT_EQ(Error(doc, 8), "built");
  EXPECT_EQ(Error(doc, 7), "YAML error on line 3: aliases expand the document by more than 7 nodes");
  EXPECT_EQ(Error(doc, 8, 2 * 131), "built");
  EXPECT_EQ(Error(doc, 8, 2 * 131 - 1), "YAML error on line 3: aliases expand the document by more than 261 bytes");

  // A scalar costs its text and one node; an alias inside an anchored
  // list counts again wherever that list is repeated.
  const char* nested = "s: &s abcd\nl: &l [*s, *s]\nx: *l\n";
  // *s twice: 2 nodes, 72 bytes; *l: the list, its two aliases: 3 nodes,
  // 32 + 72 bytes.
  EXPECT_EQ(Error(nested, 5, 176), "built");
  EXPECT_EQ(Error(nested, 4), "YAML error on line 3: aliases expand the document by more than 4 nodes");
  EXPECT_EQ(Error(nested, 5, 175), "YAML error on line 3: aliases expand the document by more than 175 bytes");
}

TEST(YamlTreeBuilder, NestingIsBounded) {
  // Built from events by hand: libyaml's scanner would take long over as
  // many flow collections.
  auto nest = [](std::size_t depth) -> kit::Status {
    YamlTreeBuilder builder(kSchema, 0, 0, 0);
    for (std::size_t i = 0; i < depth; ++i) {
      YamlEvent e;
      e.kind = i % 2 == 0 ? YamlEvent::Kind::kSequenceStart : YamlEvent::Kind::kMappingStart;
      e.line = i + 1;
      kit::Status added = builder.Add(e);
      if (!added) return added;
    }
    return {};
  };
  EXPECT_TRUE(nest(1000));
  kit::Status deep = nest(1001);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "YAML error on line 1001: collections nested deeper than 1000 levels");
}

}  // namespace
}  // namespace envwright
