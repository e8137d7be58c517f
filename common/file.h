// SPDX-License-Identifier: Apache-2.0
// Files: the system calls that read and write them, behind a narrow
// interface, and whole-file reading with errors that name the operation and
// the path.
#ifndef KIT_COMMON_FILE_H_
#define KIT_COMMON_FILE_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "common/status.h"

namespace kit {

// The calls a program makes on files. Each behaves as the system call it is
// named after (Stat as fstat): on failure it returns -1 and leaves the
// reason in errno.
// Programs use the system's; tests stand in their own to see or fail any
// one call.
class Files {
 public:
  virtual ~Files() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual int Stat(int fd, struct stat* st) = 0;
  virtual ssize_t Read(int fd, void* data, std::size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual int Close(int fd) = 0;
  // Makes reads from `fd` wait for data again (clears O_NONBLOCK), after an
  // open that must not wait.
  virtual int SetBlocking(int fd) = 0;
};

// The operating system's calls, mixed into any interface derived from
// Files.
template <typename Interface>
class SystemFileCalls : public Interface {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override { return ::open(path.c_str(), flags, mode); }
  int Stat(int fd, struct stat* st) override { return ::fstat(fd, st); }
  ssize_t Read(int fd, void* data, std::size_t size) override { return ::read(fd, data, size); }
  ssize_t Write(int fd, const void* data, std::size_t size) override { return ::write(fd, data, size); }
  int Close(int fd) override { return ::close(fd); }
  int SetBlocking(int fd) override {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
};

using SystemFiles = SystemFileCalls<Files>;

// Opens `path` as open(2) does, again whenever a signal interrupts the
// call. Returns the descriptor, or -1 with the reason in errno, which is
// EINVAL for a path holding a NUL byte.
int OpenRetrying(Files& files, const std::string& path, int flags, mode_t mode = 0);

// Opens `path` to read it whatever kind of file it is, without waiting: a
// named pipe that nobody writes to then reads as empty, where a plain open
// would wait for a writer for ever, and a terminal does not become the
// process's controlling one. Reads from the descriptor wait as usual, so
// a writer that is there gives all its bytes. Returns the descriptor, or
// fails with "open <path>: ..." or "fcntl <path>: ..." (the descriptor is
// then closed).
Result<int> OpenForReading(Files& files, const std::string& path);

// Reads from `fd` until `size` bytes are in `data` or the file ends, going
// on after short reads and signals. Returns how many bytes arrived, fewer
// than `size` only at the end of the file; fails with "read <path>: ...".
Result<std::size_t> ReadUpTo(Files& files, int fd, char* data, std::size_t size, std::string_view path);

// The error for a file that holds more than `limit` bytes: "read <path>:
// file is larger than N bytes". Every bounded reader says it alike, so an
// operator learns one message.
Error FileTooLarge(std::string_view path, std::size_t limit);

// Returns every byte of the file at `path`, opened by OpenForReading. Fails with "open <path>: ..." or
// "read <path>: ..." (a directory fails on read; a named pipe without a
// writer is empty), with "read <path>: file is
// larger than N bytes" once more than `limit` bytes arrive, so endless
// devices cannot exhaust memory. When there is no memory for the bytes,
// std::bad_alloc passes through, inside an OutOfMemoryContext that reports
// it as "read <path>: Cannot allocate memory" to the program's stop. A regular file is read into
// one buffer of its size; any buffer given up on the way, and the bytes read
// before a failure, are wiped, since they may be secret.
Result<std::string> ReadWholeFile(Files& files, const std::string& path,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max());

// The same through the operating system's calls.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace kit

#endif  // KIT_COMMON_FILE_H_
