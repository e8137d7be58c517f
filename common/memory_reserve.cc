// SPDX-License-Identifier: Apache-2.0
#include "common/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace kit {
namespace {

void* reserve = nullptr;

void GiveBackReserve() {
  std::free(reserve);
  reserve = nullptr;
  // From here on a failed allocation throws as it would without a handler.
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool ReserveMemoryForFailure(std::size_t bytes) noexcept {
  reserve = std::malloc(bytes);
  if (reserve == nullptr) return false;
  std::set_new_handler(GiveBackReserve);
  return true;
}

}  // namespace kit
