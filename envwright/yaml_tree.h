// The first document of a YAML stream as a small tree of nodes, with aliases
// kept as references to the node their anchor names.
#ifndef KIT_ENVWRIGHT_YAML_TREE_H_
#define KIT_ENVWRIGHT_YAML_TREE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace envwright {

using YamlNodeId = std::size_t;

// What a scalar's explicit tag says about it; scalars without a tag are
// kUntagged.
enum class YamlTag : unsigned char { kUntagged, kNull, kBinary, kMerge, kOther };

struct YamlNode {
  enum class Kind : unsigned char { kScalar, kSequence, kMapping, kAlias };

  Kind kind = Kind::kScalar;
  // Scalars only.
  YamlTag tag = YamlTag::kUntagged;
  bool plain = false;
  // 1-based line on which the node starts.
  std::size_t line = 0;
  // Scalars: their text in the tree's text store. Collections: their
  // children in the tree's child list; a mapping holds key, value, key,
  // value, ... Aliases: `first` is the anchored node.
  std::size_t first = 0;
  std::size_t count = 0;
};

class YamlTree {
 public:
  // The root node, or nullopt when the stream holds no document.
  std::optional<YamlNodeId> root() const { return root_; }
  const YamlNode& node(YamlNodeId id) const { return nodes_[id]; }
  // The children of a sequence or mapping; empty for scalars and aliases.
  std::span<const YamlNodeId> children(YamlNodeId id) const;
  // The text of a scalar, or of the scalar an alias refers to; empty for
  // collections.
  std::string_view text(YamlNodeId id) const;
  // `id` itself, or the node an alias refers to.
  YamlNodeId Resolve(YamlNodeId id) const;

  // Null as a document writes it: an untagged plain "~", "null", "Null",
  // "NULL" or nothing at all, or any scalar tagged as null.
  bool IsNull(YamlNodeId id) const;
  // The key "<<" that merges other mappings into the one it stands in.
  bool IsMergeKey(YamlNodeId id) const;

 private:
  friend class YamlTreeBuilder;

  std::vector<YamlNode> nodes_;
  std::vector<YamlNodeId> children_;
  // The texts of all scalars, one after the other.
  std::string texts_;
  std::optional<YamlNodeId> root_;
};

// Parses the first document of `bytes` (UTF-8, or UTF-8 or UTF-16 behind a
// byte-order mark) and stops there: nothing after its end is read. Fails
// with the line and the problem on a syntax or encoding error, on an alias
// to an undefined anchor or to a node that contains it, when aliases would
// expand the document by more than max(`min_alias_budget`, bytes.size())
// nodes, and when collections nest more than 1000 deep.
kit::Result<YamlTree> ParseFirstYamlDocument(std::string_view bytes,
                                             std::uint64_t min_alias_budget = 10'000);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_TREE_H_
