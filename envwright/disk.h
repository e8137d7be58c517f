// SPDX-License-Identifier: Apache-2.0
// Everything an envwright run asks of the system it runs on, behind one
// narrow interface so that tests can stand in for any part of it.
#ifndef KIT_ENVWRIGHT_DISK_H_
#define KIT_ENVWRIGHT_DISK_H_

#include <string>

#include "common/file.h"
#include "common/status.h"

namespace envwright {

// The file calls of kit::Files (opening, reading and writing, including the
// exclusive creation of the temporary file), and the rest a run needs: each
// call behaves as the system call it is named after, returning -1 with the
// reason in errno on failure.
class Disk : public kit::Files {
 public:
  // Forces the file's data to stable storage.
  virtual int Sync(int fd) = 0;
  // Moves `from` to `to`, replacing a file at `to` in one step.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // The directory relative paths start from.
  virtual kit::Result<std::string> WorkingDirectory() = 0;
  // Where temporary files go.
  virtual std::string TempDirectory() = 0;
};

// The operating system: its calls, the process's working directory (as PWD
// names it when PWD names the right one), and TMPDIR, or /tmp when that is
// unset or empty.
class SystemDisk final : public kit::SystemFileCalls<Disk> {
 public:
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  kit::Result<std::string> WorkingDirectory() override;
  std::string TempDirectory() override;
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_DISK_H_
