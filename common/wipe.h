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

// Overwrites up to 128 KiB of the stack below the caller's frame, and
// zeroes the processor's vector registers. Big-number routines keep
// temporaries on the stack (parts of candidates, primes and exponents), and
// every copy of bytes leaves its last pieces in vector registers, which the
// dynamic linker saves onto the stack whenever it binds a function late, as
// it does while the process exits. Only stack that is already mapped is
// overwritten: the work left its secrets there, and growing the stack could
// meet a small stack limit or address-space limit and end the process with
// a fault, and a core, while the secrets are still in memory. Call on the
// main thread once the work with secrets has returned, and before the fatal
// stop, which runs no destructors.
void ScrubStackAndRegisters();

// The number of bytes below `address`, at most `at_most`, that are mapped
// without a gap: from `address` down to the first page that no mapping
// holds. Asks the kernel page by page and writes nothing, so it can neither
// fault nor grow the stack; a page it cannot ask about counts as unmapped.
std::size_t MappedBytesBelow(const void* address, std::size_t at_most);

}  // namespace kit

#endif  // KIT_COMMON_WIPE_H_
