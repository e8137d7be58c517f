// SPDX-License-Identifier: Apache-2.0
#include "envwright/signal_cleanup.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "common/testing/temp_dir.h"

namespace envwright {
namespace {

using kit::testing::TempDir;

// Forks a child that installs the clean-up, guards `path` (unless told not
// to), then does `act`; returns the child's wait status. Core dumps are off
// in the child: the core-dumping signals are meant to dump, and a test
// should not leave cores behind.
template <typename Act>
int StatusOfChild(const std::string& path, bool guard, bool ignored_before, int sig, Act act) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (ignored_before) signal(sig, SIG_IGN);
    InstallSignalCleanup();
    {
      HeldSignals held;
      if (guard) GuardTempFile(path);
    }
    act();
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return status;
}

// Every signal whose default action ends the process removes the guarded
// file and still ends it, as that signal. Each case runs in a child of its
// own, since the handler ends the process and the signal dispositions are
// the process's.
TEST(SignalCleanupTest, EveryFatalSignalRemovesTheGuardedFileAndStillKills) {
  std::vector<int> fatal = {SIGTERM, SIGINT,  SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
                            SIGXFSZ, SIGPOLL, SIGPWR, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV,   SIGSYS,  SIGTRAP};
#ifdef SIGSTKFLT
  fatal.push_back(SIGSTKFLT);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) fatal.push_back(sig);
  for (int sig : fatal) {
    TempDir dir;
    std::string path = dir.WriteFile("tessary-config-1", "secret");
    int status = StatusOfChild(path, true, false, sig, [sig] { raise(sig); });
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
    EXPECT_FALSE(std::filesystem::exists(path)) << strsignal(sig);
  }
}

TEST(SignalCleanupTest, AnUnguardedOrIgnoredSignalRemovesNothing) {
  struct Case {
    int sig;
    bool guard;
    bool ignored_before;  // as nohup leaves SIGHUP
    int death;            // the signal the child dies of, or 0 for a normal exit
  };
  const Case cases[] = {
      {SIGTERM, false, false, SIGTERM},
      {SIGQUIT, false, false, SIGQUIT},
      {SIGHUP, true, true, 0},
      {SIGXFSZ, true, true, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.WriteFile("tessary-config-1", "secret");
    int status = StatusOfChild(path, c.guard, c.ignored_before, c.sig, [&c] { raise(c.sig); });
    if (c.death != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(c.sig) << ": status " << status;
      EXPECT_EQ(WTERMSIG(status), c.death);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_TRUE(std::filesystem::exists(path)) << strsignal(c.sig) << ", guard " << c.guard;
  }
}

// A real fault, not a raised signal: the handler runs in place of the
// faulting store, and the run must still end by that fault.
TEST(SignalCleanupTest, AFaultRemovesTheGuardedFileAndEndsTheRunAsThatFault) {
  TempDir dir;
  std::string path = dir.WriteFile("tessary-config-1", "secret");
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  int status = StatusOfChild(path, true, false, SIGSEGV, [page] { *static_cast<volatile char*>(page) = 1; });
  munmap(page, 4096);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Read at run time, so that the compiler can neither see the recursion
// end nor make it a loop.
volatile int depth_limit = 1 << 30;

int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= depth_limit) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

// A stack that overflows leaves no room on it for the handler.
TEST(SignalCleanupTest, AStackOverflowRemovesTheGuardedFile) {
  TempDir dir;
  std::string path = dir.WriteFile("tessary-config-1", "secret");
  int status = StatusOfChild(path, true, false, SIGSEGV, [] {
    struct rlimit small = {256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_STACK, &small);
    (void)Recurse(0);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A signal that arrives while the signals are held waits until they are
// let go, when the file is already recorded.
TEST(SignalCleanupTest, ASignalWhileHeldArrivesAfterTheFileIsRecorded) {
  TempDir dir;
  std::string path = dir.Join("tessary-config-2");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallSignalCleanup();
    {
      HeldSignals held;
      raise(SIGTERM);
      if (FILE* f = fopen(path.c_str(), "w")) fclose(f);
      GuardTempFile(path);
      // Letting go here delivers the waiting signal, which removes the file.
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace envwright
