// SPDX-License-Identifier: Apache-2.0
// Erasing secrets from memory before the memory is given back.
#ifndef KIT_COMMON_WIPE_H_
#define KIT_COMMON_WIPE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop as a dead store.
void WipeMemory(void* data, std::size_t size);

// Wipes the whole capacity of `s` (not only its current size) and empties it.
void WipeString(std::string& s);

// Wipes and empties `v`.
void WipeBytes(std::vector<unsigned char>& v);

// Overwrites 128 KiB of the stack below the caller's frame, and zeroes the
// processor's vector registers. Big-number routines keep temporaries on the
// stack (parts of candidates, primes and exponents), and every copy of
// bytes leaves its last pieces in vector registers, which the dynamic
// linker saves onto the stack whenever it binds a function late, as it
// does while the process exits. Call once the work with secrets has
// returned, and before the fatal stop, which runs no destructors.
void ScrubStackAndRegisters();

}  // namespace kit

#endif  // KIT_COMMON_WIPE_H_
