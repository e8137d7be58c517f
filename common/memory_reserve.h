// SPDX-License-Identifier: Apache-2.0
// Room kept aside for the moment memory runs out. Throwing std::bad_alloc
// needs memory of its own; the C++ runtime sets some aside when the
// program starts, but under an address-space limit just high enough to
// load the program even that fails, and the first failed allocation then
// aborts the process instead of unwinding it.
#ifndef KIT_COMMON_MEMORY_RESERVE_H_
#define KIT_COMMON_MEMORY_RESERVE_H_

#include <cstddef>

namespace kit {

// Enough for the exception and for the error line made after it.
inline constexpr std::size_t kMemoryReserveBytes = 32 * 1024;

// Takes `bytes` from the heap and installs a handler that gives them back
// at the first failed allocation through operator new and then lets that
// allocation fail with std::bad_alloc, so that the exception and what the
// program does once it has caught it find room. Later failures throw as
// usual. Returns false, with nothing installed, when the bytes cannot be
// had: then there is too little memory to run at all, and the caller must
// report that without allocating. Call once, first thing in main.
bool ReserveMemoryForFailure(std::size_t bytes = kMemoryReserveBytes) noexcept;

}  // namespace kit

#endif  // KIT_COMMON_MEMORY_RESERVE_H_
