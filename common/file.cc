#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "common/huge_pages.h"
#include "common/wipe.h"

namespace kit {
namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Closes a descriptor on every way out; a read-only close cannot lose data,
// so its result is not needed.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// How many bytes to make room for at first. A regular file gets one buffer
// one byte larger than its size, so that end of file shows without a second
// allocation; files that report no size (/proc, pipes) start smaller and
// grow.
std::size_t FirstCapacity(int fd, std::size_t limit) {
  std::size_t capacity = 64 * 1024;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  }
  if (limit < kNoLimit && capacity > limit + 1) capacity = limit + 1;
  return capacity;
}

// Doubles the room in `data`, of which `used` bytes are filled. The old
// buffer is wiped because the bytes may be secret.
void Grow(std::string& data, std::size_t used) {
  std::string larger(data.size() * 2, '\0');
  larger.replace(0, used, data, 0, used);
  WipeString(data);
  data.swap(larger);
}

// Reads everything from `fd` into `data`, leaving it at the size read.
Status ReadInto(int fd, const std::string& path, std::size_t limit, std::string& data) {
  std::size_t capacity = FirstCapacity(fd, limit);
  data.reserve(capacity);
  PreferHugePages(data.data(), data.capacity());
  data.assign(capacity, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == data.size()) Grow(data, used);
    std::size_t want = data.size() - used;
    if (limit < kNoLimit && want > limit + 1 - used) want = limit + 1 - used;
    ssize_t n = ::read(fd, data.data() + used, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("read", path, errno));
    }
    if (n == 0) {
      data.resize(used);
      return {};
    }
    used += static_cast<std::size_t>(n);
    if (used > limit) {
      return Fail(Error{"read " + path + ": file is larger than " + std::to_string(limit) + " bytes"});
    }
  }
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return Fail(SystemError("open", path, errno));
  ScopedFd fd(raw);

  std::string data;
  Status read;
  try {
    read = ReadInto(fd.get(), path, limit, data);
  } catch (const std::bad_alloc&) {
    // Wiped before the error's text is made, which needs memory too.
    WipeString(data);
    read = Fail(SystemError("read", path, ENOMEM));
  }
  if (!read) {
    WipeString(data);
    return Fail(read.error());
  }
  return data;
}

}  // namespace kit
