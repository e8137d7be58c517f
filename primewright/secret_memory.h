// SPDX-License-Identifier: Apache-2.0
// Keeping the key's secrets out of memory that outlives their use.
#ifndef KIT_PRIMEWRIGHT_SECRET_MEMORY_H_
#define KIT_PRIMEWRIGHT_SECRET_MEMORY_H_

#include "common/status.h"

namespace primewright {

// Makes GMP and OpenSSL wipe every block they hand back to the system
// allocator, including the old block of each reallocation, so that no limb
// of a candidate, a prime or d stays behind in freed memory. Call first
// thing in main: OpenSSL accepts new memory functions only before its first
// allocation, and this fails if that has passed.
kit::Status InstallWipingAllocators();

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_SECRET_MEMORY_H_
