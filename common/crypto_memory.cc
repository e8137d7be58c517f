// SPDX-License-Identifier: Apache-2.0
#include "common/crypto_memory.h"

#include <malloc.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"
#include "common/out_of_memory.h"
#include "common/wipe.h"

namespace kit {
namespace {

// Some releases of OpenSSL record a refused allocation as an error, and the
// first error of a thread needs memory for the thread's error queue: were
// that refused too, recording it would ask again, and so on until the stack
// ran out. An allocation that comes right after a refused one is therefore
// served from this reserve while it lasts. Its blocks are never reused:
// they serve only the few allocations of a run that has run out of memory.
// Each block starts with its size, as the allocator's blocks know theirs.
constexpr std::size_t kReserveBytes = 16 * 1024;
alignas(std::max_align_t) unsigned char reserve[kReserveBytes];
std::size_t reserve_used = 0;
bool last_refused = false;

constexpr std::size_t kReserveHeader = alignof(std::max_align_t);

bool InReserve(const void* block) {
  auto* byte = static_cast<const unsigned char*>(block);
  return byte >= reserve && byte < reserve + kReserveBytes;
}

void* FromReserve(std::size_t size) {
  std::size_t rounded = (size + kReserveHeader - 1) / kReserveHeader * kReserveHeader;
  if (rounded < size || kReserveBytes - reserve_used < kReserveHeader + rounded) return nullptr;
  unsigned char* header = reserve + reserve_used;
  reserve_used += kReserveHeader + rounded;
  std::memcpy(header, &rounded, sizeof rounded);
  return header + kReserveHeader;
}

// How many bytes `block` may hold, from the reserve or from the allocator.
std::size_t UsableSize(void* block) {
  if (!InReserve(block)) return malloc_usable_size(block);
  std::size_t size;
  std::memcpy(&size, static_cast<unsigned char*>(block) - kReserveHeader, sizeof size);
  return size;
}

// OpenSSL does not say how large a block it frees; the allocator knows.
void CryptoFree(void* block, const char*, int) {
  if (block == nullptr) return;
  WipeMemory(block, UsableSize(block));
  if (!InReserve(block)) std::free(block);
}

std::atomic<bool> memory_refused{false};
std::atomic<bool> starting{false};

// A null result is OpenSSL's out-of-memory signal, which it turns into an
// error of the operation that asked.
void* CryptoAllocate(std::size_t size, const char*, int) {
  void* block = std::malloc(size);
  if (block != nullptr) {
    last_refused = false;
    return block;
  }
  memory_refused = true;
  // Handing the refusal back while OpenSSL starts would hang it; no
  // secret exists yet, so there is nothing to wipe before stopping.
  if (starting) Panic(kOutOfMemory);
  if (last_refused && (block = FromReserve(size)) != nullptr) return block;
  last_refused = true;
  return nullptr;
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
  std::memcpy(fresh, old, std::min(UsableSize(old), size));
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
