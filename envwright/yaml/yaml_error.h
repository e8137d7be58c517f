// SPDX-License-Identifier: Apache-2.0
// The error lines of a YAML document that cannot be read. Operators fix
// the file by line, so every error names the line it was found on, counted
// the way an editor counts it, from 1.
#ifndef KIT_ENVWRIGHT_YAML_YAML_ERROR_H_
#define KIT_ENVWRIGHT_YAML_YAML_ERROR_H_

#include <yaml.h>

#include <cstddef>
#include <string_view>

#include "common/status.h"

namespace envwright {

// The line of a position libyaml marked; libyaml counts from 0.
inline std::size_t YamlMarkLine(const yaml_mark_t& mark) { return mark.line + 1; }

// The 1-based line of the byte at `offset` in `bytes` read in `encoding`,
// counting line breaks the way libyaml's scanner does: LF, CR LF, CR, and
// NEL, LS and PS. An offset past the end counts the whole input.
std::size_t YamlLineAtOffset(std::string_view bytes, std::size_t offset, yaml_encoding_t encoding);

// "YAML syntax error on line N: <problem>" for `parser`, which has failed
// on `bytes`. An encoding error names the offending value in hex, a syntax
// error the construct it interrupted and the line that one started on.
// libyaml running out of memory throws std::bad_alloc, as any allocation
// of ours would: the caller knows which file could not be held.
kit::Error YamlSyntaxError(const yaml_parser_t& parser, std::string_view bytes);

// "YAML error on line N: <problem>", for a document that parses but that
// this kit refuses to read, such as one whose aliases expand too far.
kit::Error YamlDocumentError(std::size_t line, std::string_view problem);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_YAML_ERROR_H_
