// SPDX-License-Identifier: Apache-2.0
#include "common/out_of_memory.h"

namespace kit::out_of_memory_internal {
namespace {

std::optional<Error> innermost;

}  // namespace

void Forget() noexcept { innermost.reset(); }

void RecordFirst(Error&& error) noexcept {
  // Moving a string takes no memory, which is what there is none of here.
  if (!innermost) innermost = std::move(error);
}

std::optional<Error> Take() noexcept { return std::exchange(innermost, std::nullopt); }

}  // namespace kit::out_of_memory_internal
