// SPDX-License-Identifier: Apache-2.0
// Decoding an administrator configuration written in JSON.
//
// The road through this folder:
//   bytes -> events      json_parser: our own parser, strict RFC 8259
//                        grammar, each event handed on as it is read
//   events -> records    json_reader (here): keys matched against the key
//                        table's innermost open section, exactly or under
//                        case_fold's Unicode simple case folding; the
//                        first mismatch stops the decoding
// No tree is built: a value goes straight to its record.
#ifndef KIT_ENVWRIGHT_JSON_JSON_READER_H_
#define KIT_ENVWRIGHT_JSON_JSON_READER_H_

#include <string_view>

#include "common/status.h"
#include "envwright/config.h"

namespace envwright {

// Decodes `bytes`, which must be exactly one JSON value, into `config`,
// which the caller made empty. Keys match the schema exactly or under
// Unicode simple case folding; repeated keys are decoded in turn. On failure
// `config` may be partly filled; the error is the syntax error, or the first
// mismatch with the key path and the expected type.
kit::Status DecodeJson(std::string_view bytes, Config& config);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_JSON_JSON_READER_H_
