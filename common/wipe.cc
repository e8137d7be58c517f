// SPDX-License-Identifier: Apache-2.0
#include "common/wipe.h"

#include <alloca.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kit {

void WipeMemory(void* data, std::size_t size) {
  if (size != 0) explicit_bzero(data, size);
}

void WipeString(std::string& s) {
  // The bytes past size() may still hold an earlier, longer secret.
  s.resize(s.capacity());
  WipeMemory(s.data(), s.size());
  s.clear();
}

void WipeBytes(std::vector<unsigned char>& v) {
  v.resize(v.capacity());
  WipeMemory(v.data(), v.size());
  v.clear();
}

namespace {

// A function may zero every register the calling convention leaves to
// the caller; on arm64 the lazy binder saves only such ones (v0-v7).
#if defined(__x86_64__)
[[gnu::target("avx512f"), gnu::noinline]] void ZeroAvx512Registers() {
  // vzeroall clears zmm0-15 whole; the C library's copies on such machines
  // also use zmm16-31.
  asm volatile(
      "vzeroall\n\t"
      "vpxord %%zmm16, %%zmm16, %%zmm16\n\t"
      "vpxord %%zmm17, %%zmm17, %%zmm17\n\t"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n\t"
      "vpxord %%zmm19, %%zmm19, %%zmm19\n\t"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n\t"
      "vpxord %%zmm21, %%zmm21, %%zmm21\n\t"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n\t"
      "vpxord %%zmm23, %%zmm23, %%zmm23\n\t"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n\t"
      "vpxord %%zmm25, %%zmm25, %%zmm25\n\t"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n\t"
      "vpxord %%zmm27, %%zmm27, %%zmm27\n\t"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n\t"
      "vpxord %%zmm29, %%zmm29, %%zmm29\n\t"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n\t"
      "vpxord %%zmm31, %%zmm31, %%zmm31" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
            "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
            "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

[[gnu::target("avx"), gnu::noinline]] void ZeroAvxRegisters() {
  asm volatile("vzeroall" ::
                   : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
                     "xmm12", "xmm13", "xmm14", "xmm15");
}

[[gnu::noinline]] void ZeroSseRegisters() {
  asm volatile(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
      "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
      "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
      "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
            "xmm13", "xmm14", "xmm15");
}

void ZeroVectorRegisters() {
  if (__builtin_cpu_supports("avx512f")) {
    ZeroAvx512Registers();
  } else if (__builtin_cpu_supports("avx")) {
    ZeroAvxRegisters();
  } else {
    ZeroSseRegisters();
  }
}
#elif defined(__aarch64__)
[[gnu::noinline]] void ZeroVectorRegisters() {
  asm volatile(
      "movi v0.16b, #0\n\tmovi v1.16b, #0\n\tmovi v2.16b, #0\n\tmovi v3.16b, #0\n\t"
      "movi v4.16b, #0\n\tmovi v5.16b, #0\n\tmovi v6.16b, #0\n\tmovi v7.16b, #0\n\t"
      "movi v16.16b, #0\n\tmovi v17.16b, #0\n\tmovi v18.16b, #0\n\tmovi v19.16b, #0\n\t"
      "movi v20.16b, #0\n\tmovi v21.16b, #0\n\tmovi v22.16b, #0\n\tmovi v23.16b, #0\n\t"
      "movi v24.16b, #0\n\tmovi v25.16b, #0\n\tmovi v26.16b, #0\n\tmovi v27.16b, #0\n\t"
      "movi v28.16b, #0\n\tmovi v29.16b, #0\n\tmovi v30.16b, #0\n\tmovi v31.16b, #0" ::
          : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23",
            "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31");
}
#else
void ZeroVectorRegisters() {}
#endif

// Making a key reaches about 14 KiB below main's frame and signing with
// the largest key sealwright takes far less; the margin is cheap.
constexpr std::size_t kStackScrub = 128 * 1024;

// Left unwritten at the bottom of the mapped stack, for the frames of the
// wipe itself: they must fit without growing the stack. Nothing secret
// reaches that far, since the work ran well above it.
constexpr std::size_t kStackReserve = 8 * 1024;

// The area is sized at run time, so it is taken with alloca below this
// frame; its pages are all mapped, so the probes a stack-clash-protected
// alloca makes touch no guard gap.
[[gnu::noinline]] void WipeMappedStack() {
  std::size_t mapped = MappedBytesBelow(__builtin_frame_address(0), kStackScrub + kStackReserve);
  if (mapped <= kStackReserve) return;
  std::size_t size = std::min(mapped, kStackScrub + kStackReserve) - kStackReserve;
  void* area = alloca(size);
  WipeMemory(area, size);
}

}  // namespace

std::size_t MappedBytesBelow(const void* address, std::size_t at_most) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto top = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t floor = top > at_most ? top - at_most : 0;
  // The page that holds `address` is the caller's to vouch for.
  std::uintptr_t lowest_page = top & ~(page - 1);
  unsigned char resident = 0;
  while (lowest_page > floor) {
    std::uintptr_t next = lowest_page - page;
    // ENOMEM says the page is not mapped; any other failure leaves it
    // unknown, and the count stops there all the same.
    if (mincore(reinterpret_cast<void*>(next), page, &resident) != 0) break;
    lowest_page = next;
  }
  return top - std::max(lowest_page, floor);
}

[[gnu::noinline]] void ScrubStackAndRegisters() {
  WipeMappedStack();
  ZeroVectorRegisters();
}

}  // namespace kit
