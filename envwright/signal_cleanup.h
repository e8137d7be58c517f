// SPDX-License-Identifier: Apache-2.0
// Removing the temporary environment file when the run is stopped by a
// signal: it holds part or all of the new environment file, secrets
// included, and nobody would come back for it.
#ifndef KIT_ENVWRIGHT_SIGNAL_CLEANUP_H_
#define KIT_ENVWRIGHT_SIGNAL_CLEANUP_H_

#include <signal.h>

#include <string>

namespace envwright {

// Catches SIGTERM, SIGINT and SIGHUP: the handler removes the guarded file,
// if any, and raises the signal again with its default action, so the run
// still ends by that signal. A signal the parent left ignored (nohup) stays
// ignored. Call once, before any file is guarded.
void InstallSignalCleanup();

// While one lives, the three signals wait instead of arriving, so that a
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
