// SPDX-License-Identifier: Apache-2.0
// What the sanitizers of this build change for a test.
#ifndef KIT_COMMON_TESTING_SANITIZERS_H_
#define KIT_COMMON_TESTING_SANITIZERS_H_

namespace kit::testing {

// Whether this build, and so the programs built beside the test, run under
// AddressSanitizer: its allocator stops the process where memory runs out
// instead of failing the allocation, and each process reserves terabytes
// of shadow memory, which neither a cap on the address space nor a memory
// dump leaves room for.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_SANITIZERS_H_
