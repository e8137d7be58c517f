#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/wipe.h"

namespace kit {
namespace {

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

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return Fail(SystemError("open", path, errno));
  ScopedFd fd(raw);

  // A regular file is read into one buffer one byte larger than its size,
  // so that end of file shows without a second allocation; files that
  // report no size (/proc) or that grow get a larger buffer, and the old one
  // is wiped because the bytes may be secret.
  std::size_t capacity = 64 * 1024;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  }
  if (limit < std::numeric_limits<std::size_t>::max() && capacity > limit + 1) capacity = limit + 1;
  std::string data(capacity, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == data.size()) {
      std::string larger(data.size() * 2, '\0');
      larger.replace(0, used, data, 0, used);
      WipeString(data);
      data.swap(larger);
    }
    std::size_t want = data.size() - used;
    if (limit < std::numeric_limits<std::size_t>::max() && want > limit + 1 - used) {
      want = limit + 1 - used;
    }
    ssize_t n = ::read(fd.get(), data.data() + used, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int errnum = errno;
      WipeString(data);
      return Fail(SystemError("read", path, errnum));
    }
    if (n == 0) {
      data.resize(used);
      return data;
    }
    used += static_cast<std::size_t>(n);
    if (used > limit) {
      WipeString(data);
      return Fail(Error{"read " + path + ": file is larger than " + std::to_string(limit) + " bytes"});
    }
  }
}

}  // namespace kit
