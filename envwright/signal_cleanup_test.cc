// SPDX-License-Identifier: Apache-2.0
#include "envwright/signal_cleanup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/testing/temp_dir.h"

namespace envwright {
namespace {

using kit::testing::TempDir;

// Each case runs in a child of its own, since the handler ends the process
// and the signal dispositions are the process's.
TEST(SignalCleanupTest, AGuardedFileIsRemovedAndTheSignalStillKills) {
  struct Case {
    int sig;
    bool guard;
    bool ignored_before;  // as nohup leaves SIGHUP
    bool removed;
    int death;  // the signal the child dies of, or 0 for a normal exit
  };
  const Case cases[] = {
      {SIGTERM, true, false, true, SIGTERM},   {SIGINT, true, false, true, SIGINT}, {SIGHUP, true, false, true, SIGHUP},
      {SIGTERM, false, false, false, SIGTERM}, {SIGHUP, true, true, false, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.WriteFile("tessary-config-1", "secret");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.ignored_before) signal(c.sig, SIG_IGN);
      InstallSignalCleanup();
      {
        HeldSignals held;
        if (c.guard) GuardTempFile(path);
      }
      raise(c.sig);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.death != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << c.sig << ": status " << status;
      EXPECT_EQ(WTERMSIG(status), c.death);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(std::filesystem::exists(path), !c.removed) << "signal " << c.sig << ", guard " << c.guard;
  }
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
