// SPDX-License-Identifier: Apache-2.0
// One node of a YAML document as the reader of the configuration sees it:
// what kind it is, where it stands, and for a scalar its text and how it
// was written, which decides whether it means null or a merge.
#ifndef KIT_ENVWRIGHT_YAML_YAML_NODE_H_
#define KIT_ENVWRIGHT_YAML_YAML_NODE_H_

#include <cstddef>
#include <string_view>

namespace envwright {

// A node's place in the tree; nodes that come later in the document have
// greater ones.
using YamlNodeId = std::size_t;

// What a scalar's explicit tag says about it; scalars without a tag are
// kUntagged.
enum class YamlTag : unsigned char { kUntagged, kNull, kBinary, kMerge, kOther };

// Whether a key merges other mappings into its own: the tag says so, or
// the key is the plain, untagged "<<". A quoted "<<" is an ordinary key.
constexpr bool IsYamlMergeKey(YamlTag tag, bool plain, std::string_view text) {
  return tag == YamlTag::kMerge || (tag == YamlTag::kUntagged && plain && text == "<<");
}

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

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_YAML_NODE_H_
