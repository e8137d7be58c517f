// SPDX-License-Identifier: Apache-2.0
#include "envwright/signal_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace envwright {
namespace {

// The handler may only read what is already in memory: a fixed buffer, not
// a std::string that might be in the middle of a reallocation.
char guarded_path[PATH_MAX];
volatile sig_atomic_t guarded = 0;

// Every signal whose default action ends the process, so that whatever
// ends the run, nothing is left holding the configuration's secrets. The
// real-time signals come on top of these.
constexpr int kFixedSignals[] = {
    SIGTERM,   SIGINT,  SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGXFSZ,   SIGPOLL, SIGPWR, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV,   SIGSYS,  SIGTRAP,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Built without allocating: it is also needed while an exception unwinds
// for want of memory.
sigset_t FatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFixedSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

void RemoveAndDie(int sig) {
  int saved = errno;
  if (guarded != 0) ::unlink(guarded_path);
  errno = saved;
  // The default action, with the signal let through, ends the process by
  // this same signal, so the parent's status tells what happened: a core
  // for the signals that dump one, the signal's number for the others.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
}

// A stack that has overflowed leaves no room for the handler that would
// remove the file, so the handler runs on a stack of its own. Static, like
// the path, since it must be there whatever memory is left.
alignas(16) char handler_stack[32 * 1024];

void UseHandlerStack() {
  stack_t stack = {};
  stack.ss_sp = handler_stack;
  stack.ss_size = sizeof handler_stack;
  ::sigaltstack(&stack, nullptr);
}

}  // namespace

void InstallSignalCleanup() {
  UseHandlerStack();
  sigset_t all = FatalSignals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&all, sig) != 1) continue;
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveAndDie;
    // The others wait while one is handled, so the file is unlinked once.
    action.sa_mask = all;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    ::sigaction(sig, &action, nullptr);
  }
}

HeldSignals::HeldSignals() {
  sigset_t held = FatalSignals();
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
