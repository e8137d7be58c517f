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
// allocation, and this fails if that has passed. An allocation right after
// a refused one comes from a small reserve while it lasts, so that an
// OpenSSL that records the refusal as the thread's first error has the
// memory for its error queue instead of asking, and being refused, for ever.
Status InstallWipingCryptoAllocator();

// Whether OpenSSL has asked that allocator for memory and been refused.
// OpenSSL reports the refusal as the failure of whatever it was doing, often
// without saying why; a program that stops on an OpenSSL error asks this
// first, to name the true cause.
bool CryptoMemoryRefused();

// Sets up OpenSSL's shared state (its locks and thread-local keys) now,
// while nothing else runs and no secret exists, with no configuration file
// and no clean-up at exit. Call right after InstallWipingCryptoAllocator and
// before the program's work.
//
// OpenSSL otherwise does this on first use, under a run-once guard, and in
// some releases reports a refused allocation inside it through its error
// queue, which starts the library again under the same guard and waits for
// itself for ever. While this runs, a refusal is therefore the fatal stop
// "out of memory" at once; afterwards refusals are returned to OpenSSL as
// usual. Fails if OpenSSL reports that it could not start.
//
// The error texts are left for the first error: OpenSSL loads them when it
// first records one on a thread, under a guard of their own and into a
// queue that by then exists, so a refusal there cannot wait for itself.
Status StartCryptoLibrary();

}  // namespace kit

#endif  // KIT_COMMON_CRYPTO_MEMORY_H_
