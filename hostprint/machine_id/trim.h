// SPDX-License-Identifier: Apache-2.0
// The trimming a machine identifier file gets before it is used.
#ifndef KIT_HOSTPRINT_MACHINE_ID_TRIM_H_
#define KIT_HOSTPRINT_MACHINE_ID_TRIM_H_

#include <string_view>

namespace machine_id {

// Removes line feeds at both ends, then white space at both ends: ASCII tab,
// line feed, vertical tab, form feed, carriage return and space, and the
// UTF-8 encoded characters with the Unicode White_Space property. A byte
// that is not valid UTF-8 is not white space and stops the trimming on its
// side. White space inside is kept.
std::string_view TrimMachineId(std::string_view text);

}  // namespace machine_id

#endif  // KIT_HOSTPRINT_MACHINE_ID_TRIM_H_
