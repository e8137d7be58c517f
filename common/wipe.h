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

}  // namespace kit

#endif  // KIT_COMMON_WIPE_H_
