// SPDX-License-Identifier: Apache-2.0
#include "sealwright/clock.h"

#include <time.h>

namespace sealwright {

std::chrono::sys_seconds KernelClock::Now() {
  timespec now{};
  // Linux always has CLOCK_REALTIME and `now` is a valid address, the only
  // two ways this call can fail.
  clock_gettime(CLOCK_REALTIME, &now);
  // tv_nsec is never negative, so tv_sec is the reading rounded down, also
  // before 1970.
  return std::chrono::sys_seconds(std::chrono::seconds(now.tv_sec));
}

}  // namespace sealwright
