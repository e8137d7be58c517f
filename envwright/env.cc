// SPDX-License-Identifier: Apache-2.0
#include "envwright/env.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "envwright/env_file.h"
#include "envwright/paths.h"

namespace envwright {

int SystemEnv::Sync(int fd) { return ::fsync(fd); }

int SystemEnv::Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }

int SystemEnv::Unlink(const std::string& path) { return ::unlink(path.c_str()); }

int SystemEnv::Lstat(const std::string& path, struct stat* st) { return ::lstat(path.c_str(), st); }

int SystemEnv::OpenUnnamed(const std::string& dir) {
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  return kit::OpenRetrying(*this, dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

int SystemEnv::LinkOpenFile(int fd, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

kit::Result<std::string> SystemEnv::WorkingDirectory() { return envwright::WorkingDirectory(std::getenv("PWD")); }

std::string SystemEnv::TempDirectory() { return envwright::TempDirectory(std::getenv("TMPDIR")); }

int SystemEnv::MonotonicTime(timespec* now) { return ::clock_gettime(CLOCK_MONOTONIC, now); }

}  // namespace envwright
