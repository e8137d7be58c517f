// SPDX-License-Identifier: Apache-2.0
#include "common/testing/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kit::testing {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("run_program: ") + what);
}

// Collects both pipes until the child closes them, or until `deadline`;
// returns false at the deadline, with the pipes still open.
bool Drain(int fds_in[2], std::string& out, std::string& err, std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{fds_in[0], POLLIN, 0}, {fds_in[1], POLLIN, 0}};
  int open_count = (fds_in[0] >= 0) + (fds_in[1] >= 0);
  char buf[65536];
  while (open_count > 0) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      for (int i = 0; i < 2; ++i) fds_in[i] = fds[i].fd;
      return false;
    }
    int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  fds_in[0] = fds_in[1] = -1;
  return true;
}

std::string Joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& word : argv) text.append(text.empty() ? "" : " ").append(word);
  return text;
}

// The words of KIT_PROGRAM_WRAPPER, or none.
std::vector<std::string> WrapperWords() {
  std::vector<std::string> words;
  const char* wrapper = getenv("KIT_PROGRAM_WRAPPER");
  std::istringstream in(wrapper ? wrapper : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The argument vector to execute: the wrapper only goes in front of the
// kit's programs, not in front of the shells and tools that tests run too.
std::vector<std::string> CommandLine(const std::vector<std::string>& argv, const RunOptions& options) {
  if (options.unwrapped) return argv;
  std::vector<std::string> words = WrapperWords();
  const std::string bin_dir = BinPath("");
  if (words.empty() || argv.empty() || bin_dir.empty() || !argv[0].starts_with(bin_dir)) return argv;
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

}  // namespace

bool CanUsePrivateMounts() {
  static const bool can = geteuid() == 0 && RunProgram({"/usr/bin/unshare", "-m", "/bin/true"}).exit_code == 0;
  return can;
}

std::string BinPath(const std::string& program) {
#ifdef KIT_BIN_DIR
  return std::string(KIT_BIN_DIR) + "/" + program;
#else
  return program;
#endif
}

RunResult RunProgram(const std::vector<std::string>& program_argv, const RunOptions& options) {
  const std::vector<std::string> argv = CommandLine(program_argv, options);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  int in_pipe[2];
  Check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  Check(pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
  int stdout_fd = -1;
  if (!options.stdout_path.empty()) {
    stdout_fd = open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
    Check(stdout_fd >= 0, "open stdout_path");
  } else {
    Check(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
    stdout_fd = out_pipe[1];
    if (options.stdout_closed_pipe) {
      close(out_pipe[0]);
      out_pipe[0] = -1;
    }
  }

  pid_t pid = fork();
  Check(pid >= 0, "fork");
  if (pid == 0) {
    // A group of its own, so that a run that hangs can be killed with
    // whatever it started (a wrapper's or a shell's children too).
    setpgid(0, 0);
    dup2(in_pipe[0], 0);
    dup2(stdout_fd, 1);
    dup2(err_pipe[1], 2);
    for (const auto& [name, value] : options.env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A wrapper may be named without its folder; the programs themselves
    // are always given by path, which execvp takes as it is.
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);  // as the child does, whichever of the two comes first
  close(in_pipe[0]);
  close(err_pipe[1]);
  close(stdout_fd);
  // Programs of the kit read no input; a short feed never blocks the pipe.
  if (!options.stdin_data.empty()) {
    (void)!write(in_pipe[1], options.stdin_data.data(), options.stdin_data.size());
  }
  close(in_pipe[1]);

  RunResult result;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  if (!Drain(fds, result.out, result.err, std::chrono::steady_clock::now() + options.timeout)) {
    result.timed_out = true;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // Whatever it printed until then helps to see where it stopped; a
    // descendant that left the group may still hold the pipes, so the
    // wait for the rest is short.
    Drain(fds, result.out, result.err, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
    ADD_FAILURE() << "killed after " << options.timeout.count() << " s: " << Joined(argv) << "\nstdout so far:\n"
                  << result.out << "\nstderr so far:\n"
                  << result.err;
  }
  int status = 0;
  Check(waitpid(pid, &status, 0) == pid, "waitpid");
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

}  // namespace kit::testing
