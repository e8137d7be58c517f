// SPDX-License-Identifier: Apache-2.0
// Text from outside (paths, configured values) made safe to put in a line
// that reaches the operator's terminal or a script that reads lines.
#ifndef KIT_COMMON_PRINTABLE_H_
#define KIT_COMMON_PRINTABLE_H_

#include <string>
#include <string_view>

namespace kit {

// Appends `text` to `out` with each control character written as an
// escape: line feed, tab and carriage return as \n, \t and \r, every other
// byte below 0x20 and DEL as \x followed by two upper-case hex digits
// (\x1B, \x00). A terminal then never sees an escape sequence from a file
// name, and one error stays one line. Every other byte, UTF-8 and bytes
// that are no UTF-8 alike, is appended as it is, so that names in any
// language read as typed.
void AppendPrintable(std::string& out, std::string_view text);

// `text` escaped as AppendPrintable does.
std::string Printable(std::string_view text);

// Writes `text` to the descriptor `fd`, escaped as AppendPrintable does,
// without taking any memory: for the lines written once memory has run
// out. Retries interrupted writes; false when a write fails.
bool WritePrintable(int fd, std::string_view text) noexcept;

}  // namespace kit

#endif  // KIT_COMMON_PRINTABLE_H_
