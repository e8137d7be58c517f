// SPDX-License-Identifier: Apache-2.0
// The first document of a YAML stream as a compact tree. It holds only what
// a reader that follows a known schema can reach, and every anchored node,
// with aliases kept as references to the node their anchor names.
#ifndef KIT_ENVWRIGHT_YAML_TREE_H_
#define KIT_ENVWRIGHT_YAML_TREE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/status.h"

namespace envwright {

// A node's place in the tree; nodes that come later in the document have
// greater ones.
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
  // Scalars only: the text, valid as long as the tree.
  std::string_view text;
};

// One key of a section and what its value must be.
struct YamlField {
  enum class Kind : unsigned char { kText, kTextList, kSection };

  std::string_view key;
  Kind kind = Kind::kText;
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
  class Children;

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
  struct Record;

  Record Read(YamlNodeId id) const;
  // Where the node at `id`, descendants included, ends in the store.
  std::size_t End(YamlNodeId id) const;
  // The first node at or after `pos` and before `end` that stands in its
  // parent; nodes kept only for their anchor are passed over.
  std::size_t SkipDetached(std::size_t pos, std::size_t end) const;

  // The nodes in document order, each followed by its descendants.
  std::string store_;
  std::optional<YamlNodeId> root_;
};

// The children of one node, in document order.
class YamlTree::Children {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = YamlNodeId;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    YamlNodeId operator*() const { return pos_; }
    Iterator& operator++();
    Iterator operator++(int);
    bool operator==(const Iterator& other) const { return pos_ == other.pos_; }

   private:
    friend class Children;
    Iterator(const YamlTree* tree, std::size_t pos, std::size_t end) : tree_(tree), pos_(pos), end_(end) {}

    const YamlTree* tree_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
  };

  Iterator begin() const;
  Iterator end() const { return Iterator(tree_, end_, end_); }

 private:
  friend class YamlTree;
  Children(const YamlTree* tree, std::size_t first, std::size_t end) : tree_(tree), first_(first), end_(end) {}

  const YamlTree* tree_;
  std::size_t first_;
  std::size_t end_;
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
kit::Result<YamlTree> ParseFirstYamlDocument(std::string_view bytes, YamlSchema schema,
                                             YamlAliasLimits limits = {});

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_TREE_H_
