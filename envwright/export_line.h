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
// quote. Callers that append a value needing no escapes (such as base64)
// finish it with CloseExportLine.
std::string OpenExportLine(std::string_view name, std::size_t value_size);

// Appends the closing quote.
void CloseExportLine(std::string& line);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_EXPORT_LINE_H_
