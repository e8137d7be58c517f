// SPDX-License-Identifier: Apache-2.0
// Running out of memory ends a program with the fatal stop, never with an
// abort.
#ifndef KIT_COMMON_OUT_OF_MEMORY_H_
#define KIT_COMMON_OUT_OF_MEMORY_H_

#include <new>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/wipe.h"

namespace kit {

// The fatal stop's message when an allocation fails.
inline constexpr std::string_view kOutOfMemory = "out of memory";

// Runs `work`, a program's whole work, and returns the exit status it
// returns. A failed allocation anywhere in it ends the process with the
// fatal stop and kOutOfMemory. The stop comes once the exception has
// unwound the stack, so that every self-wiping holder on it has wiped its
// secret, and after the stack is scrubbed.
template <typename Work>
int StopOnOutOfMemory(Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    ScrubStackAndRegisters();
    Panic(kOutOfMemory);
  }
}

}  // namespace kit

#endif  // KIT_COMMON_OUT_OF_MEMORY_H_
