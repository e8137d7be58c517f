// SPDX-License-Identifier: Apache-2.0
// The fatal stop: how primewright, sealwright and hostprint end on an error
// they cannot recover from.
#ifndef KIT_COMMON_FATAL_H_
#define KIT_COMMON_FATAL_H_

#include <string_view>

#include "common/status.h"

namespace kit {

// Writes "panic: <message>", an empty line and the calling thread's stack
// to standard error, then ends the process with status 2 at once: no
// destructors, no atexit handlers, nothing flushed (nothing is buffered).
// Callers wipe their secrets before calling this.
[[noreturn]] void Panic(std::string_view message);
[[noreturn]] void Panic(const Error& error);

}  // namespace kit

#endif  // KIT_COMMON_FATAL_H_
