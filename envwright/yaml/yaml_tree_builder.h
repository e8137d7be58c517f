// SPDX-License-Identifier: Apache-2.0
// Builds a YamlTree from the events of one document, keeping only what a
// reader of a schema can reach, and refusing aliases that would expand the
// document beyond a budget before the reader ever follows them.
#ifndef KIT_ENVWRIGHT_YAML_YAML_TREE_BUILDER_H_
#define KIT_ENVWRIGHT_YAML_YAML_TREE_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "envwright/yaml/anchor_table.h"
#include "envwright/yaml/yaml_events.h"
#include "envwright/yaml/yaml_tree.h"

namespace envwright {

// Keeps the nodes a reader of the schema can reach and every anchored
// node, since an alias may later put that anywhere; the rest is counted
// and dropped.
class YamlTreeBuilder {
 public:
  // `input_size`, the size of the document's bytes, sizes the store: a list
  // of one-letter names kept whole takes about 1.4 bytes of store per byte
  // of input, so at twice the input the store is seldom copied as it grows.
  // Aliases may repeat `node_budget` nodes and `byte_budget` bytes in all,
  // counted as YamlAliasLimits describes.
  YamlTreeBuilder(YamlSchema schema, std::size_t input_size, std::uint64_t node_budget, std::uint64_t byte_budget);

  // Adds the events of `events` up to the end of the document and returns
  // the tree. Fails as the reader does, and as Add does.
  kit::Result<YamlTree> Build(YamlEventReader& events) &&;

  // Adds the next event of the document; kEnd is not one. Fails on an
  // alias to an anchor not yet defined or to the anchored collection that
  // holds it, on aliases beyond the budget, and on collections nested more
  // than 1000 deep; the builder must then be dropped. Also fails when the
  // kernel's random source gives no key for the table of anchors, which is
  // drawn at the first alias.
  kit::Status Add(const YamlEvent& event);

 private:
  // No configuration comes near this, and libyaml's scanner slows down
  // with the square of the nesting of flow collections.
  static constexpr std::size_t kMaxDepth = 1000;
  // A section index that stands for every section of the schema.
  static constexpr std::size_t kAnySection = std::numeric_limits<std::size_t>::max();

  // What a reader of the schema may look for at one place of the document.
  struct Role {
    enum Kind : unsigned char {
      kUnread,      // nothing: not kept
      kAny,         // anything, since an alias may put it anywhere
      kSection,     // a mapping read as `section`
      kMerge,       // a mapping, or a list of mappings, merged into `section`
      kMergeEntry,  // one mapping of such a list
      kText,        // a scalar
      kTextList,    // a list of scalars
      kKey,         // a key of a mapping read as `section`
    };
    Kind kind = kUnread;
    std::size_t section = 0;
  };

  // A collection whose end has not come yet.
  struct OpenCollection {
    bool stored = false;
    bool mapping = false;
    YamlNodeId id = 0;
    // The role of the next child; mappings alternate between `keys` and
    // the role the key gives its value.
    Role next;
    Role keys;
    // What the collection stands for once its aliases are expanded: itself
    // and what its children stand for.
    YamlNodeStore::Totals totals{1, kYamlAliasNodeBytes};
  };

  void Scalar(const YamlEvent& e);
  kit::Status Alias(const YamlEvent& e);
  kit::Status Open(YamlNode::Kind kind, const YamlEvent& e);
  void Close();

  Role PlaceRole() const;
  static Role KeyRole(Role role);
  static Role EntryRole(Role role);
  Role RoleAfterKey(std::size_t section, std::string_view key, YamlTag tag, bool plain) const;
  void Stored(YamlNodeId id, bool held, bool anchored);
  void Finished(YamlNodeStore::Totals totals, Role value);
  YamlNodeStore::Totals TotalsOf(const YamlNodeStore::Record& r) const;
  kit::Result<std::optional<YamlNodeId>> FindAnchor(std::string_view name);
  void ListNewAnchors();

  YamlSchema schema_;
  YamlTree tree_;
  std::vector<OpenCollection> open_;
  // Anchored records stored from `listed_up_to_` on, not yet in the table.
  std::size_t unlisted_anchors_ = 0;
  std::size_t listed_up_to_ = 0;
  std::optional<AnchorTable> anchors_;
  std::uint64_t alias_nodes_ = 0;
  std::uint64_t alias_bytes_ = 0;
  std::uint64_t node_budget_;
  std::uint64_t byte_budget_;
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_YAML_TREE_BUILDER_H_
