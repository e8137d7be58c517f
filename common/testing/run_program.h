// SPDX-License-Identifier: Apache-2.0
// Runs a built program the way an operator's shell would, for black-box
// tests.
#ifndef KIT_COMMON_TESTING_RUN_PROGRAM_H_
#define KIT_COMMON_TESTING_RUN_PROGRAM_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit::testing {

struct RunOptions {
  // Variables set (or, with nullopt, removed) on top of the test's own
  // environment.
  std::map<std::string, std::optional<std::string>> env;
  // Working directory of the child; empty keeps the test's.
  std::string cwd;
  // Standard output goes to this file (opened for writing) instead of a
  // pipe that is captured, e.g. "/dev/full".
  std::string stdout_path;
  // Standard output is a pipe whose reading end is already closed.
  bool stdout_closed_pipe = false;
  // The child starts with SIGPIPE ignored, as some parents leave it.
  bool ignore_sigpipe = false;
  // Bytes fed to standard input (which is otherwise /dev/null).
  std::string stdin_data;
  // Runs the program itself even when KIT_PROGRAM_WRAPPER names a wrapper:
  // valgrind keeps files of its own in TMPDIR and cannot start when that
  // names a directory that does not exist.
  bool unwrapped = false;
  // A run still going after this long is killed, with everything it
  // started, and fails the test, so that a hang costs a bounded wait. The
  // default leaves room for valgrind and an emulator; building a package
  // takes longer.
  std::chrono::seconds timeout{300};
};

struct RunResult {
  int exit_code = -1;   // -1 when killed by a signal
  int term_signal = 0;  // the signal that killed it, or 0
  std::string out;
  std::string err;
  bool timed_out = false;  // killed at RunOptions::timeout
};

// Runs argv[0] (a path) with `argv` as its argument vector and waits for it.
// When the environment variable KIT_PROGRAM_WRAPPER is set and argv[0] is
// one of the kit's own programs (in the bin folder), the program runs under
// that command instead: its words, split at blanks, go before argv. The
// wrapper must leave the program's exit status, signal and streams as they
// are, e.g. valgrind with --log-file. The program runs in a process group
// of its own, which is killed when the run outlasts options.timeout; the
// test then fails with a message naming the command.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Path of a program built into the kit's bin folder.
std::string BinPath(const std::string& program);

// Whether this test may make a private mount namespace (root, and unshare -m
// permitted), in which it lays its own files over the system's paths.
// Asked of the system once.
bool CanUsePrivateMounts();

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_RUN_PROGRAM_H_
