// SPDX-License-Identifier: Apache-2.0
// Removing the temporary environment file when the run is stopped by a
// signal: it holds part or all of the new environment file, secrets
// included, and nobody would come back for it.
#ifndef KIT_ENVWRIGHT_SIGNAL_CLEANUP_H_
#define KIT_ENVWRIGHT_SIGNAL_CLEANUP_H_

#include <signal.h>

#include <string>

namespace envwright {

// Catches every signal whose default action ends the process (SIGTERM,
// SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR, SIGSTKFLT, the real-time signals, and
// the core-dumping SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS and
// SIGTRAP): the handler removes the guarded file, if any, restores the
// default action, lets the signal through and raises it again, so the run
// still ends by that signal, with a core where its default makes one. The
// handler does only what is safe in a signal handler, on a stack of its
// own, so that a stack overflow is cleaned up too. A signal the parent
// left ignored (nohup) stays ignored, and so does one ignored before this
// call (envwright ignores SIGXFSZ, so that a write past the file-size
// limit fails as a write). Call once, before any file is guarded.
void InstallSignalCleanup();

// While one lives, those signals wait instead of arriving, so that a
// file and the record of its name come into being together: a signal
// between the two would leave the file, or remove a name that another run
// had just taken.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_;
};

// Records `path` as the file the handler removes. A path too long for any
// file name is not recorded. Call with the signals held.
void GuardTempFile(const std::string& path);

// Forgets the guarded file: it has been renamed, or it is to stay.
void UnguardTempFile();

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_SIGNAL_CLEANUP_H_
