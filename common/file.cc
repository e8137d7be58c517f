// SPDX-License-Identifier: Apache-2.0
#include "common/file.h"

#include <cerrno>
#include <new>

#include "common/huge_pages.h"
#include "common/out_of_memory.h"
#include "common/printable.h"
#include "common/secret.h"
#include "common/wipe.h"

namespace kit {
namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Closes a descriptor on every way out; a read-only close cannot lose data,
// so its result is not needed.
class ScopedFd {
 public:
  ScopedFd(Files& files, int fd) : files_(files), fd_(fd) {}
  ~ScopedFd() { files_.Close(fd_); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  Files& files_;
  int fd_;
};

// How many bytes to make room for at first. A regular file gets one buffer
// one byte larger than its size, so that end of file shows without a second
// allocation; files that report no size (/proc, pipes) start smaller and
// grow.
std::size_t FirstCapacity(Files& files, int fd, std::size_t limit) {
  std::size_t capacity = 64 * 1024;
  struct stat st;
  if (files.Stat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  }
  if (limit < kNoLimit && capacity > limit + 1) capacity = limit + 1;
  return capacity;
}

// Doubles the room in `data`, of which `used` bytes are filled, but never
// beyond `most`: an endless file must not make room for twice the limit. The
// old buffer is wiped because the bytes may be secret.
void Grow(std::string& data, std::size_t used, std::size_t most) {
  std::string larger(data.size() > most / 2 ? most : data.size() * 2, '\0');
  larger.replace(0, used, data, 0, used);
  WipeString(data);
  data.swap(larger);
}

// Reads everything from `fd` into `data`, leaving it at the size read.
Status ReadInto(Files& files, int fd, const std::string& path, std::size_t limit, std::string& data) {
  std::size_t capacity = FirstCapacity(files, fd, limit);
  data.reserve(capacity);
  PreferHugePages(data.data(), data.capacity());
  data.assign(capacity, '\0');
  // One byte past the limit is all a read needs to see that the file is
  // too large.
  std::size_t most = limit < kNoLimit ? limit + 1 : kNoLimit;
  std::size_t used = 0;
  while (true) {
    if (used == data.size()) Grow(data, used, most);
    std::size_t want = data.size() - used;
    auto got = ReadUpTo(files, fd, data.data() + used, want, path);
    if (!got) return Fail(got.error());
    used += *got;
    if (used > limit) {
      return Fail(FileTooLarge(path, limit));
    }
    if (*got < want) {
      data.resize(used);
      return {};
    }
  }
}

}  // namespace

int OpenRetrying(Files& files, const std::string& path, int flags, mode_t mode) {
  // The system would stop reading the name at a NUL byte and open some
  // other file; only names read from files can hold one.
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = files.Open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Result<int> OpenForReading(Files& files, const std::string& path) {
  int fd = OpenRetrying(files, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Fail(SystemError("open", path, errno));
  if (files.SetBlocking(fd) != 0) {
    Error error = SystemError("fcntl", path, errno);
    // Nothing was read; the close can lose nothing.
    files.Close(fd);
    return Fail(std::move(error));
  }
  return fd;
}

Result<std::size_t> ReadUpTo(Files& files, int fd, char* data, std::size_t size, std::string_view path) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = files.Read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(SystemError("read", path, errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

Error FileTooLarge(std::string_view path, std::size_t limit) {
  std::string text = "read ";
  AppendPrintable(text, path);
  return Error{text + ": file is larger than " + std::to_string(limit) + " bytes"};
}

Result<std::string> ReadWholeFile(Files& files, const std::string& path, std::size_t limit) {
  auto raw = OpenForReading(files, path);
  if (!raw) return Fail(raw.error());
  ScopedFd fd(files, *raw);

  // Running out of memory for the bytes unwinds to the program's own stop,
  // which reports it as this read; the bytes read so far are wiped on the
  // way, since they may be secret, as on every other way out but success.
  OutOfMemoryContext reading("read", path);
  std::string data;
  WipeOnExit wipe(data);
  Status read = ReadInto(files, fd.get(), path, limit, data);
  if (!read) return Fail(read.error());
  return data;
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  SystemFiles files;
  return ReadWholeFile(files, path, limit);
}

}  // namespace kit
