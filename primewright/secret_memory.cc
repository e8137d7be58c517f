// SPDX-License-Identifier: Apache-2.0
#include "primewright/secret_memory.h"

#include <gmp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/crypto_memory.h"
#include "common/fatal.h"
#include "common/out_of_memory.h"
#include "common/wipe.h"

namespace primewright {
namespace {

// GMP has no way to report a failed allocation, and it may not be unwound
// by an exception either; it expects the program to end here.
void* GmpAllocate(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) kit::Panic(kit::kOutOfMemory);
  return block;
}

void* GmpReallocate(void* old, std::size_t old_size, std::size_t new_size) {
  void* fresh = GmpAllocate(new_size);
  std::memcpy(fresh, old, std::min(old_size, new_size));
  kit::WipeMemory(old, old_size);
  std::free(old);
  return fresh;
}

void GmpFree(void* block, std::size_t size) {
  kit::WipeMemory(block, size);
  std::free(block);
}

}  // namespace

kit::Status InstallWipingAllocators() {
  mp_set_memory_functions(GmpAllocate, GmpReallocate, GmpFree);
  return kit::InstallWipingCryptoAllocator();
}

}  // namespace primewright
