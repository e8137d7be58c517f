// SPDX-License-Identifier: Apache-2.0
#include "envwright/disk.h"

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>

#include "envwright/env_file.h"
#include "envwright/paths.h"

namespace envwright {

// Carries out the Disk interface with Linux system calls, leaving errno for the caller to read.
// Environment variables are looked up at each call, not stored.
int SystemDisk::Sync(int fd) { return ::fsync(fd); }

int SystemDisk::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

kit::Result<std::string> SystemDisk::WorkingDirectory() { return envwright::WorkingDirectory(std::getenv("PWD")); }

std::string SystemDisk::TempDirectory() { return envwright::TempDirectory(std::getenv("TMPDIR")); }

}  // namespace envwright
