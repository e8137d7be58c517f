// SPDX-License-Identifier: Apache-2.0
// The run's view of the system it runs on: the file calls, the working and
// the temporary directory, the random source and the clock, behind one
// narrow interface so that tests can stand in for any part of it.
#ifndef KIT_ENVWRIGHT_ENV_H_
#define KIT_ENVWRIGHT_ENV_H_

#include <time.h>

#include <string>

#include "common/file.h"
#include "common/secure_random.h"
#include "common/status.h"

namespace envwright {

// The file calls of kit::Files (opening, reading and writing, including the
// exclusive creation of the temporary file), and the rest a run needs: each
// call behaves as the system call it is named after, returning -1 with the
// reason in errno on failure.
class Env : public kit::Files {
 public:
  // Forces the file's data to stable storage.
  virtual int Sync(int fd) = 0;
  // Moves `from` to `to`, replacing a file at `to` in one step.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Removes the name `path`.
  virtual int Unlink(const std::string& path) = 0;
  // The status of `path` itself, not of what a symbolic link there leads to.
  virtual int Lstat(const std::string& path, struct stat* st) = 0;
  // Opens a new file without a name in directory `dir`, for reading and
  // writing with mode 0600, that LinkOpenFile can name later; fails where
  // the file system or the system cannot do both.
  virtual int OpenUnnamed(const std::string& dir) = 0;
  // Gives the file open at `fd`, made by OpenUnnamed, the name
  // `path`; fails with EEXIST when that name is taken.
  virtual int LinkOpenFile(int fd, const std::string& path) = 0;
  // The directory relative paths start from.
  virtual kit::Result<std::string> WorkingDirectory() = 0;
  // Where temporary files go.
  virtual std::string TempDirectory() = 0;
  // Where the numbers in temporary names come from.
  virtual kit::EntropySource& Entropy() = 0;
  // Reads the clock that only moves forward, as clock_gettime does with
  // CLOCK_MONOTONIC.
  virtual int MonotonicTime(timespec* now) = 0;
};

// The operating system: its calls, the process's working directory (as PWD
// names it when PWD names the right one), TMPDIR, or /tmp when that is
// unset or empty, the kernel's random numbers and its clock.
class SystemEnv final : public kit::SystemFileCalls<Env> {
 public:
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Lstat(const std::string& path, struct stat* st) override;
  // O_TMPFILE, and only where /proc/self/fd is there to name the file
  // later: a run must not write everything and then find it cannot name it.
  int OpenUnnamed(const std::string& dir) override;
  // Through /proc/self/fd, which needs no privilege; without /proc mounted
  // it fails with ENOENT.
  int LinkOpenFile(int fd, const std::string& path) override;
  kit::Result<std::string> WorkingDirectory() override;
  std::string TempDirectory() override;
  // The kernel's getrandom.
  kit::EntropySource& Entropy() override { return entropy_; }
  int MonotonicTime(timespec* now) override;

 private:
  kit::KernelEntropy entropy_;
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_ENV_H_
