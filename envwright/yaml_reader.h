// SPDX-License-Identifier: Apache-2.0
// Decoding an administrator configuration written in YAML.
#ifndef KIT_ENVWRIGHT_YAML_READER_H_
#define KIT_ENVWRIGHT_YAML_READER_H_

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

#endif  // KIT_ENVWRIGHT_YAML_READER_H_
