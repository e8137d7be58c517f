// SPDX-License-Identifier: Apache-2.0
#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kit {

// On virtual machines a page fault costs several microseconds, so filling a
// buffer of many megabytes 4 KiB at a time can cost more than the work
// done in it; a 2 MiB page takes one fault for 512 of them.
void PreferHugePages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2 << 20;
  auto start = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace kit
