// SPDX-License-Identifier: Apache-2.0
// Trial division of prime candidates by every small odd prime: the cheap
// filter that spares most composites their modular exponentiation.
#ifndef KIT_PRIMEWRIGHT_SMALL_PRIME_SIEVE_H_
#define KIT_PRIMEWRIGHT_SMALL_PRIME_SIEVE_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace primewright {

// Size of a prime candidate: 1024 bits.
inline constexpr std::size_t kCandidateBytes = 128;

// Every odd prime below this bound is tried. About 12% of random odd
// candidates survive; raising the bound costs more per candidate than the
// exponentiations it saves.
inline constexpr std::uint32_t kSieveLimit = 1u << 14;

// True when the big-endian number `candidate` is divisible by an odd prime
// below kSieveLimit. Candidates are far larger than kSieveLimit, so true
// means composite.
bool HasSmallFactor(std::span<const std::uint8_t, kCandidateBytes> candidate);

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_SMALL_PRIME_SIEVE_H_
