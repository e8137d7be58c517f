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
  // Not the error texts: filling their table is a sixth of a short
  // program's start, and a run that succeeds never reads them. OpenSSL
  // loads them with the first error it records, and OpensslError before it
  // reads one. No configuration file either (the programs have none of
  // their own, and one could change how keys behave), and no clean-up at
  // exit: it frees only OpenSSL's own state, which holds no piece of a key
  // (the programs free, and so wipe, each key's numbers themselves), into a
  // process that is about to give all its memory back.
  int started = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
  starting = false;
  if (started != 1) return Fail("cannot start OpenSSL: OPENSSL_init_crypto failed");
  return {};
}

}  // namespace kit
