// SPDX-License-Identifier: Apache-2.0
#include "common/crypto_memory.h"

#include <malloc.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"
#include "common/out_of_memory.h"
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
std::atomic<bool> starting{false};

// A null result is OpenSSL's out-of-memory signal, which it turns into an
// error of the operation that asked.
void* CryptoAllocate(std::size_t size, const char*, int) {
  void* block = std::malloc(size);
  if (block == nullptr) {
    memory_refused = true;
    // Handing the refusal back while OpenSSL starts would hang it; no
    // secret exists yet, so there is nothing to wipe before stopping.
    if (starting) Panic(kOutOfMemory);
  }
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

Status StartCryptoLibrary() {
  starting = true;
  // The error texts too: a failure later is reported in words, and loading
  // them then would take memory just when it may have run out.
  int started = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  starting = false;
  if (started != 1) return Fail("cannot start OpenSSL: OPENSSL_init_crypto failed");
  return {};
}

}  // namespace kit
