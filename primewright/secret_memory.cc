#include "primewright/secret_memory.h"

#include <gmp.h>
#include <malloc.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"
#include "common/wipe.h"

namespace primewright {
namespace {

// GMP has no way to report a failed allocation; it expects none.
void* GmpAllocate(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) kit::Panic("out of memory");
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

// OpenSSL does not say how large a block it frees; the allocator knows.
void CryptoFree(void* block, const char*, int) {
  if (block == nullptr) return;
  kit::WipeMemory(block, malloc_usable_size(block));
  std::free(block);
}

void* CryptoAllocate(std::size_t size, const char*, int) { return std::malloc(size); }

// Has realloc's contract: on failure the old block stays as it was.
void* CryptoReallocate(void* old, std::size_t size, const char* file, int line) {
  if (old == nullptr) return std::malloc(size);
  if (size == 0) {
    CryptoFree(old, file, line);
    return nullptr;
  }
  void* fresh = std::malloc(size);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, old, std::min(malloc_usable_size(old), size));
  CryptoFree(old, file, line);
  return fresh;
}

}  // namespace

kit::Status InstallWipingAllocators() {
  mp_set_memory_functions(GmpAllocate, GmpReallocate, GmpFree);
  if (!CRYPTO_set_mem_functions(CryptoAllocate, CryptoReallocate, CryptoFree)) {
    return kit::Fail("cannot make OpenSSL wipe the memory it frees: it has allocated already");
  }
  return {};
}

[[gnu::noinline]] void ScrubStack() {
  // Making a key reaches about 14 KiB below main's frame.
  std::array<unsigned char, 128 * 1024> area;
  kit::WipeMemory(area.data(), area.size());
}

}  // namespace primewright
