// SPDX-License-Identifier: Apache-2.0
// Decoding an administrator configuration written in YAML.
//
// The road through this folder, one file for each stretch of it:
//   bytes -> events      yaml_events: libyaml's parser, the first document
//                        only, its marks turned into lines by yaml_error
//   events -> tree       yaml_tree_builder: keeps only the nodes the key
//                        table can reach and every anchored one, bounds
//                        what aliases may expand to (anchor_table names
//                        them), and writes them into yaml_node_store
//   tree -> records      yaml_reader (here): walks the tree along the key
//                        table, merges "<<" keys, collects every mismatch
// yaml_tree is the tree's public face (ParseFirstYamlDocument), yaml_node
// the node the reader sees.
#ifndef KIT_ENVWRIGHT_YAML_YAML_READER_H_
#define KIT_ENVWRIGHT_YAML_YAML_READER_H_

#include <string_view>

#include "common/status.h"
#include "envwright/config.h"

namespace envwright {

// Decodes the first YAML document in `bytes` into `config`, which the caller
// made empty. Keys outside the schema are skipped, repeated keys are decoded
// in turn. On failure `config` may be partly filled and the error says why:
// a syntax error with its line, or every mismatch of the document, one per
// line.
kit::Status DecodeYaml(std::string_view bytes, Config& config);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_YAML_READER_H_
