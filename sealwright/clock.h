// SPDX-License-Identifier: Apache-2.0
// The wall clock that dates a certificate.
#ifndef KIT_SEALWRIGHT_CLOCK_H_
#define KIT_SEALWRIGHT_CLOCK_H_

#include <chrono>

namespace sealwright {

// A source of the current time. Tests stand in fixed readings.
class Clock {
 public:
  virtual ~Clock() = default;
  // The current time in UTC, in whole seconds: a fraction of a second is
  // dropped, so the result is never later than the true time.
  virtual std::chrono::sys_seconds Now() = 0;
};

// The kernel's real-time clock, read as a count of seconds, which serves
// every year a certificate can carry. A count of nanoseconds in 64 bits, as
// std::chrono::system_clock keeps one, ends on 2262-04-11 and would turn
// every later reading into a date in 1677.
class KernelClock final : public Clock {
 public:
  std::chrono::sys_seconds Now() override;
};

}  // namespace sealwright

#endif  // KIT_SEALWRIGHT_CLOCK_H_
