// SPDX-License-Identifier: Apache-2.0
#include "common/testing/kernel_core.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kit::testing {
namespace {

// The set of ignored signals in /proc/<pid>/status; nullopt once the
// process has gone, or where /proc cannot be read.
std::optional<unsigned long long> IgnoredSignals(pid_t pid) {
  // The value after the seven characters of "SigIgn:" is a hexadecimal mask, hence base 16; stoull
  // skips the white space in front of it. If the file does not open, the loop never runs and the
  // result is nullopt.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("SigIgn:")) return std::stoull(line.substr(7), nullptr, 16);
  }
  return std::nullopt;
}

// Runs between fork and exec and never returns. Failures leave through _exit, so the child neither
// runs the parent's exit handlers nor flushes its copied stdio buffers a second time: 126 when the
// setup fails, 127 when the exec does.
[[noreturn]] void ExecInChild(const std::vector<char*>& args, const std::string& dir) {
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
  }
  // An ignored signal stays ignored across exec. A SIGPIPE ignored by the test runner would make
  // the program look as if it were in main from its first instruction.
  for (int sig : {SIGPIPE, SIGQUIT, SIGSEGV}) signal(sig, SIG_DFL);
  // The blocked mask survives exec too, and a signal blocked there would stay pending instead of
  // ending the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
  execv(args[0], args.data());
  _exit(127);
}

// Waits for `pid` to end within `limit`; kills it and throws otherwise.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs. The pause between polls also
  // limits how closely a run's time in main can be measured.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so that the throw leaves no zombie behind.
      waitpid(pid, &status, 0);
      throw std::runtime_error("kernel_core: the program outlasted its time");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return status;
}

// Empties `dir` but keeps the directory itself, so the next run can start in it. Everything found
// counts as left by the run, which is why `dir` must be empty at the start.
std::vector<std::string> TakeFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
    std::filesystem::remove_all(entry.path());
  }
  return names;
}

}  // namespace

KilledRun KillOnceInMain(const std::vector<std::string>& argv, const std::string& dir, int sig,
                         std::chrono::microseconds delay) {
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  // Closed by the exec: until then the child still has this process's
  // dispositions, and a SIGPIPE ignored here would pass for being in main.
  int exec_done[2];
  if (pipe2(exec_done, O_CLOEXEC) != 0) throw std::runtime_error("kernel_core: pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("kernel_core: fork");
  if (pid == 0) ExecInChild(args, dir);
  // The parent's own write end has to go first, or the read below would never see end of file.
  // Nothing is ever written: the read returns 0 once the child's copy closes, by the exec or by
  // _exit.
  close(exec_done[1]);
  char byte;
  while (read(exec_done[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(exec_done[0]);

  KilledRun run;
  // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so its bit is 1 << 12, or 0x1000.
  constexpr unsigned long long kSigpipe = 1ULL << (SIGPIPE - 1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  while (!ended) {
    // Read the dispositions before asking whether it has ended: a process
    // that has gone shows none, and one still there has not yet ended.
    std::optional<unsigned long long> ignored = IgnoredSignals(pid);
    if (ignored && (*ignored & kSigpipe) != 0) {
      run.reached_main = true;
      break;
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    // The program ended before it was seen to ignore SIGPIPE: `reached_main` stays false,
    // `in_main` stays zero and no signal is sent.
    if (done == pid) {
      ended = true;
    } else if (!ignored) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error("kernel_core: /proc does not show the signals the program ignores");
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error("kernel_core: the program never reached main");
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  if (!ended) {
    auto in_main = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(delay);
    // The child has not been reaped yet, so its pid cannot have been reused: if it has already
    // ended, the signal meets a zombie and changes nothing.
    kill(pid, sig);
    status = WaitFor(pid, std::chrono::seconds(60));
    run.in_main = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - in_main);
  }
  // With `sig` 0 this is always false, since a signal that ends a process is never 0.
  // `core_dumped` does not compare with `sig`, so a core from a crash of the program's own counts
  // as well.
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == sig;
  run.core_dumped = WIFSIGNALED(status) && WCOREDUMP(status);
  run.files_left = TakeFiles(dir);
  return run;
}

std::string WhyNoCoreIsWritten(const std::string& dir, int sig) {
  if (!IgnoredSignals(getpid())) return "/proc cannot tell a process's signal dispositions here";
  // The loop uses shell builtins only, so the signal meets the shell itself and no child of it.
  KilledRun control =
      KillOnceInMain({"/bin/sh", "-c", "trap '' PIPE; while :; do :; done"}, dir, sig, std::chrono::microseconds(0));
  if (control.core_dumped) return "";
  std::ifstream pattern_file("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(pattern_file, pattern);
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  std::ostringstream why;
  why << "a control shell killed by signal " << sig << " left no core (core_pattern \"" << pattern
      << "\", hard core limit "
      << (core.rlim_max == RLIM_INFINITY ? std::string("unlimited") : std::to_string(core.rlim_max)) << ")";
  return why.str();
}

std::vector<KilledRun> KillAtRandomMoments(const std::vector<std::string>& argv, const std::string& dir, int sig,
                                           int count) {
  // The median of three runs left to their end.
  std::vector<std::chrono::microseconds> lasted;
  for (int i = 0; i < 3; ++i) lasted.push_back(KillOnceInMain(argv, dir, 0, std::chrono::microseconds(0)).in_main);
  // Sorted, lasted[1] is the median, so one slow run does not stretch the range: 2000, 2400 and
  // 9000 microseconds give delays from 0 to 3600.
  std::sort(lasted.begin(), lasted.end());
  std::mt19937 draw(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, lasted[1].count() * 3 / 2);
  std::vector<KilledRun> runs;
  for (int i = 0; i < count; ++i) {
    runs.push_back(KillOnceInMain(argv, dir, sig, std::chrono::microseconds(moment(draw))));
  }
  return runs;
}

}  // namespace kit::testing
