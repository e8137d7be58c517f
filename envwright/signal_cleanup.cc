// SPDX-License-Identifier: Apache-2.0
#include "envwright/signal_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace envwright {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The handler may only read what is already in memory: a fixed buffer, not
// a std::string that might be in the middle of a reallocation.
char guarded_path[PATH_MAX];
volatile sig_atomic_t guarded = 0;

void RemoveAndDie(int sig) {
  int saved = errno;
  if (guarded != 0) ::unlink(guarded_path);
  errno = saved;
  // The action was reset to the default on entry and the signal is blocked
  // until the handler returns, so this one kills the process on return, and
  // the parent sees the death by the signal it sent.
  ::raise(sig);
}

}  // namespace

void InstallSignalCleanup() {
  for (int sig : kSignals) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    // The other two wait while one is handled, so the file is unlinked once.
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kSignals) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &old_);
}

HeldSignals::~HeldSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void GuardTempFile(const std::string& path) {
  if (path.size() >= sizeof guarded_path) return;
  guarded = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(guarded_path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guarded = 1;
}

void UnguardTempFile() { guarded = 0; }

}  // namespace envwright
