// SPDX-License-Identifier: Apache-2.0
// Decoding an administrator configuration written in JSON.
#ifndef KIT_ENVWRIGHT_JSON_READER_H_
#define KIT_ENVWRIGHT_JSON_READER_H_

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

#endif  // KIT_ENVWRIGHT_JSON_READER_H_
