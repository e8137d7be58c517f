// SPDX-License-Identifier: Apache-2.0
// Core files the kernel writes for a program that a signal ends, for the
// tests that a program holding keys never leaves one.
#ifndef KIT_COMMON_TESTING_KERNEL_CORE_H_
#define KIT_COMMON_TESTING_KERNEL_CORE_H_

#include <chrono>
#include <string>
#include <vector>

namespace kit::testing {

struct KilledRun {
  // It ignored SIGPIPE before it ended: the kit's programs set that rule
  // first thing in main, so the signal reached it inside main, not while
  // the dynamic loader was still at work.
  bool reached_main = false;
  // It was ended by the signal sent, not done before it arrived.
  bool killed = false;
  // The kernel says it wrote a core, to a file or to a pipe handler.
  bool core_dumped = false;
  // What the run left in its working directory (a core file, where the
  // kernel's core_pattern names one there); removed before returning.
  std::vector<std::string> files_left;
  // From the moment it was seen in main to its end.
  std::chrono::microseconds in_main{0};
};

// Starts `argv` (argv[0] a path) in the empty directory `dir` with core
// dumps allowed as far as the hard limit lets them, its standard streams on
// /dev/null and SIGPIPE, SIGQUIT and SIGSEGV at their default actions;
// waits until it ignores SIGPIPE, then sends it `sig` after `delay` (0: no
// signal at all, kill's test of existence) and waits for its end. Throws when it cannot start, when /proc cannot tell
// its signal dispositions, or when it outlasts 60 s.
KilledRun KillOnceInMain(const std::vector<std::string>& argv, const std::string& dir, int sig,
                         std::chrono::microseconds delay);

// Runs KillOnceInMain `count` times with delays drawn evenly from zero to
// one and a half times as long as `argv` takes in main, so that the signal
// meets every stage of the work, and some runs end before it.
std::vector<KilledRun> KillAtRandomMoments(const std::vector<std::string>& argv, const std::string& dir, int sig,
                                           int count);

// A control under the same limits: a shell that ignores SIGPIPE and then
// spins, ended by `sig` at once. Empty when it left a core; otherwise
// why not (no /proc included), for a test to skip with, since then no run
// can show one.
std::string WhyNoCoreIsWritten(const std::string& dir, int sig);

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_KERNEL_CORE_H_
