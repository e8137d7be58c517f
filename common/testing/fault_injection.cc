// SPDX-License-Identifier: Apache-2.0
// Loaded into a program under test with LD_PRELOAD, this stands in for
// services of the C library that a test cannot otherwise steer:
//   KIT_FAKE_REALTIME=<seconds>[.<nanoseconds>]  the real-time clock reads
//       this instant (seconds since 1970, may be negative);
//   KIT_FAIL_MALLOC_FROM=<bytes>  every malloc of at least this many bytes
//       fails as if memory had run out;
//   KIT_FAIL_MALLOC_BELOW=<bytes>  ... and of fewer than this many. The C++
//       runtime sets aside memory for exceptions at start-up, in one block
//       of some 70 KiB, so that a failed allocation can still be reported;
//       letting that block through keeps the test true to a real shortage;
//   KIT_FAIL_PRCTL=<errno>  every prctl fails with this error number.
// Without the variables every service behaves as usual.
#include <errno.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

// Parsed once; getenv and strtoll neither allocate nor read the clock.
struct Settings {
  bool fake_clock = false;
  timespec clock_reading{};
  std::size_t fail_malloc_from = 0;  // 0: never
  std::size_t fail_malloc_below = static_cast<std::size_t>(-1);
  int fail_prctl = 0;  // 0: never
};

Settings ReadSettings() {
  Settings settings;
  if (const char* reading = getenv("KIT_FAKE_REALTIME")) {
    char* rest = nullptr;
    settings.fake_clock = true;
    settings.clock_reading.tv_sec = static_cast<time_t>(strtoll(reading, &rest, 10));
    if (*rest == '.') settings.clock_reading.tv_nsec = strtol(rest + 1, nullptr, 10);
  }
  if (const char* from = getenv("KIT_FAIL_MALLOC_FROM")) {
    settings.fail_malloc_from = static_cast<std::size_t>(strtoull(from, nullptr, 10));
  }
  if (const char* below = getenv("KIT_FAIL_MALLOC_BELOW")) {
    settings.fail_malloc_below = static_cast<std::size_t>(strtoull(below, nullptr, 10));
  }
  if (const char* error = getenv("KIT_FAIL_PRCTL")) settings.fail_prctl = static_cast<int>(strtol(error, nullptr, 10));
  return settings;
}

const Settings& GetSettings() {
  static const Settings settings = ReadSettings();
  return settings;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* reading) {
  if (clock == CLOCK_REALTIME && GetSettings().fake_clock) {
    *reading = GetSettings().clock_reading;
    return 0;
  }
  return static_cast<int>(syscall(SYS_clock_gettime, clock, reading));
}

extern "C" void* malloc(std::size_t size) {
  const Settings& settings = GetSettings();
  if (settings.fail_malloc_from != 0 && size >= settings.fail_malloc_from && size < settings.fail_malloc_below) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" int prctl(int option, ...) {
  if (GetSettings().fail_prctl != 0) {
    errno = GetSettings().fail_prctl;
    return -1;
  }
  va_list args;
  va_start(args, option);
  unsigned long rest[4];
  for (unsigned long& arg : rest) arg = va_arg(args, unsigned long);
  va_end(args);
  return static_cast<int>(syscall(SYS_prctl, option, rest[0], rest[1], rest[2], rest[3]));
}
