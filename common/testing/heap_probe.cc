// SPDX-License-Identifier: Apache-2.0
#include "common/testing/heap_probe.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace kit::testing {
namespace {

// Bytes held through operator new, whether or not a probe watches.
std::atomic<std::size_t> held{0};
std::atomic<HeapProbe*> active{nullptr};

}  // namespace

HeapProbe::HeapProbe(std::vector<std::string> secrets) : secrets_(std::move(secrets)), found_(secrets_.size(), 0) {
  start_ = peak_ = held.load();
  HeapProbe* none = nullptr;
  if (!active.compare_exchange_strong(none, this)) throw std::logic_error("one HeapProbe at a time");
}

HeapProbe::~HeapProbe() { active.store(nullptr); }

std::vector<std::string> HeapProbe::FoundInFreedBlocks() const {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < secrets_.size(); ++i) {
    if (found_[i]) found.push_back(secrets_[i]);
  }
  return found;
}

void HeapProbe::OnAllocate() {
  std::size_t now = held.load();
  if (now > peak_) peak_ = now;
}

void HeapProbe::OnFree(const void* block, std::size_t size) {
  for (std::size_t i = 0; i < secrets_.size(); ++i) {
    if (!found_[i] && memmem(block, size, secrets_[i].data(), secrets_[i].size()) != nullptr) found_[i] = 1;
  }
}

}  // namespace kit::testing

// The replacements count every block at its usable size, the same number
// on the way in and out, and leave the rest to malloc. Every form that
// hands out or takes back a block without an alignment is replaced: a form
// left to the runtime would pair its own allocation with this free (the
// library's temporary buffers come from the nothrow form, say), which the
// address sanitizer reports as a mismatch.
namespace {

void* Allocate(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  kit::testing::held += malloc_usable_size(block);
  if (auto* probe = kit::testing::active.load()) probe->OnAllocate();
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  std::size_t size = malloc_usable_size(block);
  if (auto* probe = kit::testing::active.load()) probe->OnFree(block, size);
  kit::testing::held -= size;
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
