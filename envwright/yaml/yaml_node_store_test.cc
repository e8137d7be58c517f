// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_node_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace envwright {
namespace {

std::vector<YamlNodeId> ChildrenOf(const YamlNodeStore& store, YamlNodeId id) {
  auto children = store.children(id);
  return std::vector<YamlNodeId>(children.begin(), children.end());
}

// A small document written by hand, with what the tests read back:
//
//   line 1     {name: value,
//   line 2      &hidden "h" (kept for its anchor only),
//   line 300    list: &l [!!binary <200 bytes>,
//   line 301          &m {k: v} (kept for its anchor only),
//   line 70000        *hidden]}
class YamlNodeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = store.OpenCollection(YamlNode::Kind::kMapping, 1, true, "");
    name = store.AddScalar(1, "name", YamlTag::kUntagged, true, true, "");
    value = store.AddScalar(1, "value", YamlTag::kUntagged, false, true, "");
    hidden = store.AddScalar(2, "h", YamlTag::kUntagged, true, false, "hidden");
    list_key = store.AddScalar(300, "list", YamlTag::kUntagged, true, true, "");
    list = store.OpenCollection(YamlNode::Kind::kSequence, 300, true, "l");
    binary = store.AddScalar(300, long_text, YamlTag::kBinary, true, true, "");
    detached_map = store.OpenCollection(YamlNode::Kind::kMapping, 301, false, "m");
    store.AddScalar(301, "k", YamlTag::kUntagged, true, true, "");
    store.AddScalar(301, "v", YamlTag::kUntagged, true, true, "");
    store.CloseCollection(detached_map, {3, 99});
    alias = store.AddAlias(70'000, hidden);
    store.CloseCollection(list, {5, 1234567890123});
    store.CloseCollection(root, {});
  }

  const std::string long_text = std::string(200, 'x');
  YamlNodeStore store;
  YamlNodeId root, name, value, hidden, list_key, list, binary, detached_map, alias;
};

TEST_F(YamlNodeStoreTest, ReadsBackWhatWasWritten) {
  struct Want {
    YamlNodeId id;
    YamlNode::Kind kind;
    std::size_t line;
    std::string text;
    YamlTag tag;
    bool plain;
    bool detached;
    std::string anchor;
  };
  const Want wants[] = {
      {root, YamlNode::Kind::kMapping, 1, "", YamlTag::kUntagged, false, false, ""},
      {name, YamlNode::Kind::kScalar, 1, "name", YamlTag::kUntagged, true, false, ""},
      {value, YamlNode::Kind::kScalar, 1, "value", YamlTag::kUntagged, false, false, ""},
      {hidden, YamlNode::Kind::kScalar, 2, "h", YamlTag::kUntagged, true, true, "hidden"},
      {list_key, YamlNode::Kind::kScalar, 300, "list", YamlTag::kUntagged, true, false, ""},
      {list, YamlNode::Kind::kSequence, 300, "", YamlTag::kUntagged, false, false, "l"},
      {binary, YamlNode::Kind::kScalar, 300, long_text, YamlTag::kBinary, true, false, ""},
      {detached_map, YamlNode::Kind::kMapping, 301, "", YamlTag::kUntagged, false, true, "m"},
      {alias, YamlNode::Kind::kAlias, 70'000, "", YamlTag::kUntagged, false, false, ""},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.id);
    YamlNodeStore::Record r = store.Read(w.id);
    EXPECT_EQ(r.node.kind, w.kind);
    EXPECT_EQ(r.node.line, w.line);
    EXPECT_EQ(r.node.text, w.text);
    EXPECT_EQ(r.node.tag, w.tag);
    EXPECT_EQ(r.node.plain, w.plain);
    EXPECT_EQ(r.detached, w.detached);
    EXPECT_EQ(r.anchored, !w.anchor.empty());
    EXPECT_EQ(r.anchor, w.anchor);
  }
  EXPECT_EQ(store.Read(alias).target, hidden);
  EXPECT_EQ(store.Read(list).totals.nodes, 5u);
  EXPECT_EQ(store.Read(list).totals.bytes, 1234567890123u);
  EXPECT_EQ(store.Read(detached_map).totals.nodes, 3u);
}

TEST_F(YamlNodeStoreTest, ChildrenPassOverDetachedNodes) {
  EXPECT_EQ(ChildrenOf(store, root), (std::vector<YamlNodeId>{name, value, list_key, list}));
  EXPECT_EQ(ChildrenOf(store, list), (std::vector<YamlNodeId>{binary, alias}));
  // A detached collection still lists its own children, for the alias
  // that reaches it.
  EXPECT_EQ(ChildrenOf(store, detached_map).size(), 2u);
  EXPECT_TRUE(ChildrenOf(store, name).empty());
  EXPECT_TRUE(ChildrenOf(store, alias).empty());
  EXPECT_EQ(store.End(root), store.size());
  EXPECT_EQ(store.End(list), store.size());
  EXPECT_EQ(store.End(name), value);
}

TEST(YamlNodeStore, EmptyAndOpenCollections) {
  YamlNodeStore store;
  YamlNodeId outer = store.OpenCollection(YamlNode::Kind::kSequence, 1, true, "a");
  // Until it closes, an anchored collection's totals read 0: an alias
  // inside it learns from them that it would repeat its own container.
  EXPECT_EQ(store.Read(outer).totals.nodes, 0u);
  YamlNodeId empty = store.OpenCollection(YamlNode::Kind::kMapping, 1, true, "");
  store.CloseCollection(empty, {});
  YamlNodeId last = store.AddScalar(1, "", YamlTag::kNull, false, true, "");
  store.CloseCollection(outer, {3, 96});
  EXPECT_TRUE(ChildrenOf(store, empty).empty());
  EXPECT_EQ(store.End(empty), last);
  EXPECT_EQ(ChildrenOf(store, outer), (std::vector<YamlNodeId>{empty, last}));
  EXPECT_EQ(store.Read(last).node.text, "");
  EXPECT_EQ(store.Read(outer).totals.bytes, 96u);
}

// The records are compact: the size is what makes a big list cheap to
// hold, so it is pinned for the smallest record of each kind.
TEST(YamlNodeStore, RecordsAreCompact) {
  YamlNodeStore store;
  YamlNodeId list = store.OpenCollection(YamlNode::Kind::kSequence, 1, true, "");
  EXPECT_EQ(store.size(), 1u + 1 + 8);  // head, line, length
  YamlNodeId a = store.AddScalar(1, "a", YamlTag::kUntagged, true, true, "x");
  EXPECT_EQ(store.size() - a, 1u + 1 + 1 + 1 + 1 + 1);  // head, line, anchor's length and name, text's
  YamlNodeId alias = store.AddAlias(1, a);
  EXPECT_EQ(store.size() - alias, 1u + 1 + 1);  // head, line, distance back
  store.CloseCollection(list, {});
  EXPECT_EQ(store.size(), 19u);
}

}  // namespace
}  // namespace envwright
