// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_tree.h"

#include <algorithm>

#include "envwright/yaml/yaml_events.h"
#include "envwright/yaml/yaml_tree_builder.h"

namespace envwright {

// Answers queries on a finished tree by reading records from its store, and starts the parse that
// builds one. Lookups that follow aliases take a single hop to the target; the child lookup
// follows none, so callers resolve the id first.
YamlNode YamlTree::node(YamlNodeId id) const { return store_.Read(id).node; }

YamlTree::Children YamlTree::children(YamlNodeId id) const { return store_.children(id); }

std::string_view YamlTree::text(YamlNodeId id) const { return ResolvedNode(id).text; }

YamlNodeId YamlTree::Resolve(YamlNodeId id) const {
  // Aliases never point at aliases: anchors stand only on scalars and
  // collections.
  YamlNodeStore::Record r = store_.Read(id);
  return r.node.kind == YamlNode::Kind::kAlias ? r.target : id;
}

YamlNode YamlTree::ResolvedNode(YamlNodeId id) const {
  YamlNodeStore::Record r = store_.Read(id);
  return r.node.kind == YamlNode::Kind::kAlias ? node(r.target) : r.node;
}

bool YamlTree::IsNull(const YamlNode& n) {
  if (n.kind != YamlNode::Kind::kScalar) return false;
  if (n.tag == YamlTag::kNull) return true;
  // Quoting keeps a word as text: 'null' in quotes is not plain and so not null, while the missing
  // value of a bare "key:" is.
  if (n.tag != YamlTag::kUntagged || !n.plain) return false;
  return n.text.empty() || n.text == "~" || n.text == "null" || n.text == "Null" || n.text == "NULL";
}

bool YamlTree::IsMergeKey(const YamlNode& n) {
  return n.kind == YamlNode::Kind::kScalar && IsYamlMergeKey(n.tag, n.plain, n.text);
}

kit::Result<YamlTree> ParseFirstYamlDocument(std::string_view bytes, YamlSchema schema, YamlAliasLimits limits) {
  YamlEventReader events(bytes);
  // Each budget is raised on its own: under the default limits, 20,000 bytes of input allow 20,000
  // repeated nodes but still 1,048,576 repeated bytes.
  return YamlTreeBuilder(schema, bytes.size(), std::max<std::uint64_t>(limits.min_nodes, bytes.size()),
                         std::max<std::uint64_t>(limits.min_bytes, bytes.size()))
      .Build(events);
}

}  // namespace envwright
