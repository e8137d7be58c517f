// SPDX-License-Identifier: Apache-2.0
#include "envwright/env_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/output.h"

namespace envwright {
namespace {

constexpr std::string_view kTempName = "tessary-config-";
constexpr int kMaxNameAttempts = 10000;
constexpr std::size_t kWriteBufferSize = 4096;

// A fresh number for a temporary name. The name only has to be unlikely to
// clash, and exclusive creation catches the clashes that happen, so early in
// boot, before the kernel's pool is ready, the clock stands in rather than
// blocking an install script.
std::uint32_t RandomNumber() {
  std::uint32_t n;
  if (::getrandom(&n, sizeof n, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof n)) return n;
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_sec) * 1000000007u +
                    static_cast<std::uint64_t>(now.tv_nsec) + static_cast<std::uint64_t>(::getpid());
  // splitmix64's finaliser spreads the few changing low bits over all 32.
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return static_cast<std::uint32_t>(x ^ (x >> 31));
}

struct TempFile {
  int fd;
  std::string path;
};

kit::Result<TempFile> CreateTempFile(Disk& disk, std::string_view dir) {
  std::string prefix(dir);
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  prefix += kTempName;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string path = prefix + std::to_string(RandomNumber());
    int fd = kit::OpenRetrying(disk, path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{fd, std::move(path)};
    if (errno != EEXIST) return kit::Fail(kit::SystemError("open", path, errno));
  }
  return kit::Fail(kit::SystemError("create", prefix + "*", EEXIST));
}

// The open temporary file as the destination of the write buffer.
class DiskWriter final : public kit::Writer {
 public:
  DiskWriter(Disk& disk, const TempFile& file) : disk_(disk), file_(file) {}

  kit::Status Write(std::string_view data) override { return kit::WriteAll(disk_, file_.fd, data, file_.path); }

 private:
  Disk& disk_;
  const TempFile& file_;
};

kit::Status WriteLines(Disk& disk, const TempFile& file, const std::vector<std::string>& lines) {
  DiskWriter writer(disk, file);
  kit::BufferedWriter out(writer, kWriteBufferSize);
  for (const std::string& line : lines) {
    // A line longer than the buffer goes straight through, so the encoded
    // logo is never copied again.
    if (auto written = out.Write(line); !written) return written;
    if (auto written = out.Write("\n"); !written) return written;
  }
  return out.Flush();
}

kit::Status FillAndRename(Disk& disk, const TempFile& file, const std::string& out_path,
                          const std::vector<std::string>& lines) {
  if (auto written = WriteLines(disk, file, lines); !written) return written;
  // Without this a power loss soon after the rename can leave an empty or
  // partial file where the old one was.
  int synced;
  do {
    synced = disk.Sync(file.fd);
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) return kit::Fail(kit::SystemError("sync", file.path, errno));
  if (disk.Rename(file.path, out_path) != 0) {
    // A directory at the output path is something already in the way, not
    // a wrong kind of file: say so in the operator's terms.
    int reason = errno == EISDIR ? EEXIST : errno;
    return kit::Fail(kit::SystemError("rename", file.path + " " + out_path, reason));
  }
  return {};
}

}  // namespace

std::string TempDirectory(const char* tmpdir) {
  if (tmpdir == nullptr || tmpdir[0] == '\0') return "/tmp";
  return tmpdir;
}

kit::Status WriteEnvFile(Disk& disk, std::string_view temp_dir, const std::string& out_path,
                         const std::vector<std::string>& lines) {
  auto file = CreateTempFile(disk, temp_dir);
  if (!file) return kit::Fail(file.error());
  kit::Status result = FillAndRename(disk, *file, out_path, lines);
  // Closing is the last step on every way out; its failure matters only
  // when it is the first thing to go wrong.
  if (disk.Close(file->fd) != 0 && result) {
    return kit::Fail(kit::SystemError("close", file->path, errno));
  }
  return result;
}

}  // namespace envwright
