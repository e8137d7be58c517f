// SPDX-License-Identifier: Apache-2.0
// Keeping secrets out of the memory that OpenSSL gives back.
#ifndef KIT_COMMON_CRYPTO_MEMORY_H_
#define KIT_COMMON_CRYPTO_MEMORY_H_

#include "common/status.h"

namespace kit {

// Makes OpenSSL wipe every block it frees, including the old block of each
// reallocation, so that no limb of a prime or a private exponent, and no
// scratch value of a signature, stays behind in freed memory. Call first
// thing in main: OpenSSL accepts new memory functions only before its first
// allocation, and this fails if that has passed.
Status InstallWipingCryptoAllocator();

// Whether OpenSSL has asked that allocator for memory and been refused.
// OpenSSL reports the refusal as the failure of whatever it was doing, often
// without saying why; a program that stops on an OpenSSL error asks this
// first, to name the true cause.
bool CryptoMemoryRefused();

}  // namespace kit

#endif  // KIT_COMMON_CRYPTO_MEMORY_H_
