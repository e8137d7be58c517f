// SPDX-License-Identifier: Apache-2.0
#include "common/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/output.h"

namespace kit {
namespace {

Error GetrandomError(int errnum) { return Error{std::string("getrandom: ") + std::strerror(errnum)}; }

// Calls getrandom until `out` is full. Returns false if `flags` holds
// GRND_NONBLOCK and the pool is not ready yet.
Result<bool> FillWithGetrandom(std::span<std::uint8_t> out, unsigned flags) {
  while (!out.empty()) {
    ssize_t n = getrandom(out.data(), out.size(), flags);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && (flags & GRND_NONBLOCK) != 0) return false;
      return Fail(GetrandomError(errno));
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<bool> KernelEntropy::TryFill(std::span<std::uint8_t> out) { return FillWithGetrandom(out, GRND_NONBLOCK); }

Status KernelEntropy::Fill(std::span<std::uint8_t> out) {
  auto filled = FillWithGetrandom(out, 0);
  if (!filled) return Fail(filled.error());
  return {};
}

SecureRandom::SecureRandom(EntropySource& source, int warn_fd, std::chrono::milliseconds warn_after)
    : source_(source), warn_fd_(warn_fd), warn_after_(warn_after) {}

Status SecureRandom::Read(std::span<std::uint8_t> out) {
  if (!first_read_done_) {
    first_read_done_ = true;
    return FirstRead(out);
  }
  return source_.Fill(out);
}

Status SecureRandom::FirstRead(std::span<std::uint8_t> out) {
  // The usual case, a seeded pool, costs no thread.
  auto ready = source_.TryFill(out);
  if (!ready) return Fail(ready.error());
  if (*ready) return {};

  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!returned.wait_for(lock, warn_after_, [&] { return done; })) {
      // The warning only explains the wait; failing to show it must not
      // end the wait for the random bytes.
      (void)WriteAll(warn_fd_, kBlockedWarning, "/dev/stderr");
    }
  });
  Status filled = source_.Fill(out);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  returned.notify_one();
  watchdog.join();
  return filled;
}

}  // namespace kit
