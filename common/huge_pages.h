// SPDX-License-Identifier: Apache-2.0
// Advice to the kernel about large buffers.
#ifndef KIT_COMMON_HUGE_PAGES_H_
#define KIT_COMMON_HUGE_PAGES_H_

#include <cstddef>

namespace kit {

// Asks for the whole 2 MiB pages inside the `size` bytes at `data` to be
// backed by huge pages when they are first touched. Only advice: where the
// kernel declines, nothing changes but the speed. Buffers below 2 MiB are
// left alone.
void PreferHugePages(void* data, std::size_t size);

}  // namespace kit

#endif  // KIT_COMMON_HUGE_PAGES_H_
