// SPDX-License-Identifier: Apache-2.0
#include "primewright/random_batch.h"

#include <algorithm>

#include "common/wipe.h"

namespace primewright {

RandomBatch::RandomBatch(kit::SecureRandom& random, std::size_t batch_bytes)
    : random_(random), batch_(batch_bytes), next_(batch_bytes) {}

RandomBatch::~RandomBatch() { kit::WipeBytes(batch_); }

kit::Status RandomBatch::Take(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (next_ == batch_.size()) {
      if (auto read = random_.Read(batch_); !read) return read;
      next_ = 0;
    }
    std::size_t n = std::min(out.size(), batch_.size() - next_);
    std::copy_n(batch_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
    kit::WipeMemory(batch_.data() + next_, n);
    next_ += n;
    out = out.subspan(n);
  }
  return {};
}

}  // namespace primewright
