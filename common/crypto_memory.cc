// SPDX-License-Identifier: Apache-2.0
#include "common/crypto_memory.h"

#include <malloc.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "common/wipe.h"

namespace kit {
namespace {

// OpenSSL does not say how large a block it frees; the allocator knows.
void CryptoFree(void* block, const char*, int) {
  if (block == nullptr) return;
  WipeMemory(block, malloc_usable_size(block));
  std::free(block);
}

std::atomic<bool> memory_refused{false};

// A null result is OpenSSL's out-of-memory signal, which it turns into an
// error of the operation that asked.
void* CryptoAllocate(std::size_t size, const char*, int) {
  void* block = std::malloc(size);
  if (block == nullptr) memory_refused = true;
  return block;
}

// Has realloc's contract: on failure the old block stays as it was.
void* CryptoReallocate(void* old, std::size_t size, const char* file, int line) {
  if (old == nullptr) return CryptoAllocate(size, file, line);
  if (size == 0) {
    CryptoFree(old, file, line);
    return nullptr;
  }
  void* fresh = CryptoAllocate(size, file, line);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, old, std::min(malloc_usable_size(old), size));
  CryptoFree(old, file, line);
  return fresh;
}

}  // namespace

Status InstallWipingCryptoAllocator() {
  if (!CRYPTO_set_mem_functions(CryptoAllocate, CryptoReallocate, CryptoFree)) {
    return Fail("cannot make OpenSSL wipe the memory it frees: it has allocated already");
  }
  return {};
}

bool CryptoMemoryRefused() { return memory_refused; }

}  // namespace kit
