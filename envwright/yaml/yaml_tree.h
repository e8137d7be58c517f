// SPDX-License-Identifier: Apache-2.0
// The first document of a YAML stream as a compact tree. It holds only what
// a reader that follows a known schema can reach, and every anchored node,
// with aliases kept as references to the node their anchor names. The
// nodes it hands out are described in yaml_node.h; how they are laid out
// in memory in yaml_node_store.h.
#ifndef KIT_ENVWRIGHT_YAML_YAML_TREE_H_
#define KIT_ENVWRIGHT_YAML_YAML_TREE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/status.h"
#include "envwright/config_kind.h"
#include "envwright/yaml/yaml_node.h"
#include "envwright/yaml/yaml_node_store.h"

namespace envwright {

// One key of a section and what its value must be.
struct YamlField {
  std::string_view key;
  ConfigKind kind = ConfigKind::kText;
  // kSection only: the section's index in the schema.
  std::size_t section = 0;
};

// The keys a section reads from a mapping. The key "<<" besides them merges
// other mappings into the section.
using YamlSection = std::span<const YamlField>;

// The sections a reader decodes; the first one is the document's root.
using YamlSchema = std::span<const YamlSection>;

// How far aliases may expand a document, counted over every alias in it:
// the nodes each one repeats, and the bytes, which are the text of the
// scalars it repeats plus kYamlAliasNodeBytes for every node. Each bound is
// the larger of its minimum and the size of the input.
struct YamlAliasLimits {
  std::uint64_t min_nodes = 10'000;
  std::uint64_t min_bytes = std::uint64_t{1} << 20;
};

// What a repeated node costs a reader besides its text: about the size of
// the string it is decoded into, or of the line that reports it.
inline constexpr std::uint64_t kYamlAliasNodeBytes = 32;

class YamlTree {
 public:
  using Children = YamlNodeStore::Children;

  // The root node, or nullopt when the stream holds no document.
  std::optional<YamlNodeId> root() const { return root_; }
  YamlNode node(YamlNodeId id) const;
  // The children of a sequence or mapping that the tree holds; empty for
  // scalars and aliases. A mapping holds key, value, key, value, ...
  Children children(YamlNodeId id) const;
  // The text of a scalar, or of the scalar an alias refers to; empty for
  // collections.
  std::string_view text(YamlNodeId id) const;
  // `id` itself, or the node an alias refers to.
  YamlNodeId Resolve(YamlNodeId id) const;
  // node(Resolve(id)), read once where `id` is no alias.
  YamlNode ResolvedNode(YamlNodeId id) const;

  // Null as a document writes it: an untagged plain "~", "null", "Null",
  // "NULL" or nothing at all, or any scalar tagged as null.
  bool IsNull(YamlNodeId id) const { return IsNull(ResolvedNode(id)); }
  static bool IsNull(const YamlNode& n);
  // The key "<<" that merges other mappings into the one it stands in.
  bool IsMergeKey(YamlNodeId id) const { return IsMergeKey(ResolvedNode(id)); }
  static bool IsMergeKey(const YamlNode& n);

  // The memory the nodes take, in bytes.
  std::size_t StoredBytes() const { return store_.size(); }

 private:
  friend class YamlTreeBuilder;

  YamlNodeStore store_;
  std::optional<YamlNodeId> root_;
};

// Parses the first document of `bytes` (UTF-8, or UTF-8 or UTF-16 behind a
// byte-order mark) and stops there: nothing after its end is read. The
// tree keeps what a reader following `schema` looks at and every anchored
// node; the rest is only checked. Fails with the line and the problem on a
// syntax or encoding error, on an alias to an undefined anchor or to a node
// that contains it, when aliases expand the document beyond `limits`, when
// collections nest more than 1000 deep, and when the kernel's random source
// fails to give the key that anchor names are hashed under, which it reads
// at the first alias. Memory that runs out, in libyaml too, throws
// std::bad_alloc.
kit::Result<YamlTree> ParseFirstYamlDocument(std::string_view bytes, YamlSchema schema, YamlAliasLimits limits = {});

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_YAML_TREE_H_
