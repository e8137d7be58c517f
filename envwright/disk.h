// The file operations that writing the environment file makes, behind a
// narrow interface so that tests can make any one of them fail.
#ifndef KIT_ENVWRIGHT_DISK_H_
#define KIT_ENVWRIGHT_DISK_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace envwright {

// Each operation behaves as the system call it is named after: on failure
// it returns -1 and leaves the reason in errno.
class Disk {
 public:
  virtual ~Disk() = default;
  // Creates `path`, which must not exist yet, with permission bits 0600
  // (less the file-creation mask) and opens it for reading and writing.
  // Returns the descriptor.
  virtual int CreateExclusive(const std::string& path) = 0;
  // Writes up to `size` bytes; returns how many were written.
  virtual ssize_t Write(int fd, const char* data, std::size_t size) = 0;
  // Forces the file's data to stable storage.
  virtual int Sync(int fd) = 0;
  // Moves `from` to `to`, replacing a file at `to` in one step.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Close(int fd) = 0;
};

// The operating system's file system.
class SystemDisk final : public Disk {
 public:
  int CreateExclusive(const std::string& path) override;
  ssize_t Write(int fd, const char* data, std::size_t size) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_DISK_H_
