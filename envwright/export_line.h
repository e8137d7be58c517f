// SPDX-License-Identifier: Apache-2.0
// The lines of the environment file: one shell export statement per
// variable, which any POSIX shell reads back to exactly the value given.
#ifndef KIT_ENVWRIGHT_EXPORT_LINE_H_
#define KIT_ENVWRIGHT_EXPORT_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace envwright {

// `export NAME="VALUE"`, where VALUE has a backslash put in front of every
// backslash, double quote, dollar sign and backquote, the only bytes a shell
// treats specially between double quotes. Every other byte, line feeds and
// non-ASCII included, is copied unchanged. No line terminator.
std::string ExportLine(std::string_view name, std::string_view value);

// The start of an export line for `name`, up to and including the opening
// quote, with room reserved for `value_size` more bytes and the closing
// quote. Callers append the value, escaped with AppendEscaped where it may
// hold a character that needs it, and finish the line with CloseExportLine.
std::string OpenExportLine(std::string_view name, std::size_t value_size);

// The bytes `value` takes in an export line once escaped.
std::size_t EscapedSize(std::string_view value);

// Appends `value` to `line` with the escapes of ExportLine.
void AppendEscaped(std::string& line, std::string_view value);

// Appends the closing quote.
void CloseExportLine(std::string& line);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_EXPORT_LINE_H_
