#include "envwright/disk.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace envwright {

int SystemDisk::CreateExclusive(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

ssize_t SystemDisk::Write(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

int SystemDisk::Sync(int fd) { return ::fsync(fd); }

int SystemDisk::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int SystemDisk::Close(int fd) { return ::close(fd); }

}  // namespace envwright
