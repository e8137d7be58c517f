// SPDX-License-Identifier: Apache-2.0
#include "envwright/env_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>

#include "common/output.h"
#include "common/printable.h"
#include "envwright/signal_cleanup.h"

namespace envwright {
namespace {

constexpr std::string_view kTempName = "tessary-config-";
constexpr int kMaxNameAttempts = 10000;
constexpr std::size_t kWriteBufferSize = 4096;

// A fresh number for a temporary name. The name only has to be unlikely to
// clash, and exclusive creation catches the clashes that happen, so early in
// boot, before the kernel's pool is ready, the clock stands in rather than
// blocking an install script; so it does when the random source fails.
std::uint32_t RandomNumber(Env& env) {
  std::array<std::uint8_t, 4> bytes;
  if (auto ready = env.Entropy().TryFill(bytes); ready && *ready) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  timespec now{};
  if (env.MonotonicTime(&now) != 0) now = {};
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_sec) * 1000000007u + static_cast<std::uint64_t>(now.tv_nsec) +
                    static_cast<std::uint64_t>(::getpid());
  // splitmix64's finaliser spreads the few changing low bits over all 32.
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return static_cast<std::uint32_t>(x ^ (x >> 31));
}

// The temporary file: open at `fd`, under `path` once it has a name. An
// unnamed one is known in messages by the pattern its name will have.
struct TempFile {
  int fd;
  std::string path;
  bool named;
};

std::string TempPrefix(std::string_view dir) {
  std::string prefix(dir);
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  prefix += kTempName;
  return prefix;
}

// Creates the temporary file under a fresh name, guarded against signals
// from the moment it exists.
kit::Result<TempFile> CreateNamedTempFile(Env& env, const std::string& prefix) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string path = prefix + std::to_string(RandomNumber(env));
    HeldSignals held;
    int fd = kit::OpenRetrying(env, path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      GuardTempFile(path);
      return TempFile{fd, std::move(path), true};
    }
    if (errno != EEXIST) return kit::Fail(kit::SystemError("open", path, errno));
  }
  return kit::Fail(kit::SystemError("create", prefix + "*", EEXIST));
}

// A file without a name leaves nothing behind however the run ends, even by
// SIGKILL or a power loss, until it is complete and named. Where the
// temporary directory cannot hold one, the file is named from the start.
kit::Result<TempFile> CreateTempFile(Env& env, std::string_view dir) {
  std::string prefix = TempPrefix(dir);
  int fd;
  do {
    fd = env.OpenUnnamed(std::string(dir));
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return TempFile{fd, prefix + "*", false};
  return CreateNamedTempFile(env, prefix);
}

// Gives the complete unnamed file its temporary name, drawn as for a named
// one.
kit::Status NameTempFile(Env& env, TempFile& file, std::string_view dir) {
  std::string prefix = TempPrefix(dir);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string path = prefix + std::to_string(RandomNumber(env));
    HeldSignals held;
    if (env.LinkOpenFile(file.fd, path) == 0) {
      GuardTempFile(path);
      file.path = std::move(path);
      file.named = true;
      return {};
    }
    if (errno != EEXIST && errno != EINTR) return kit::Fail(kit::SystemError("link", path, errno));
  }
  return kit::Fail(kit::SystemError("create", prefix + "*", EEXIST));
}

// The open temporary file as the destination of the write buffer.
class DiskWriter final : public kit::Writer {
 public:
  DiskWriter(Env& env, const TempFile& file) : env_(env), file_(file) {}

  kit::Status Write(std::string_view data) override { return kit::WriteAll(env_, file_.fd, data, file_.path); }

 private:
  Env& env_;
  const TempFile& file_;
};

kit::Status WriteLines(Env& env, const TempFile& file, const std::vector<std::string>& lines) {
  DiskWriter writer(env, file);
  kit::BufferedWriter out(writer, kWriteBufferSize);
  for (const std::string& line : lines) {
    // A line longer than the buffer goes straight through, so the encoded
    // logo is never copied again.
    if (auto written = out.Write(line); !written) return written;
    if (auto written = out.Write("\n"); !written) return written;
  }
  return out.Flush();
}

kit::Status FillAndRename(Env& env, TempFile& file, std::string_view temp_dir, const std::string& out_path,
                          const std::vector<std::string>& lines) {
  if (auto written = WriteLines(env, file, lines); !written) return written;
  // Without this a power loss soon after the rename can leave an empty or
  // partial file where the old one was.
  int synced;
  do {
    synced = env.Sync(file.fd);
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) return kit::Fail(kit::SystemError("sync", file.path, errno));
  if (!file.named) {
    if (auto named = NameTempFile(env, file, temp_dir); !named) return named;
  }
  if (env.Rename(file.path, out_path) != 0) {
    // A directory made at the output path after it was looked at is
    // something already in the way: say so in the operator's terms.
    int reason = errno == EISDIR ? EEXIST : errno;
    return kit::Fail(kit::SystemError("rename", file.path + " " + out_path, reason));
  }
  return {};
}

// An exception that unwinds through the write, a failed allocation, comes
// with no error that names the temporary file, and the file holds the
// configuration's secrets: so it is closed and, if it has a name, removed.
class RemovedIfUnwound {
 public:
  RemovedIfUnwound(Env& env, const TempFile& file) : env_(env), file_(file), unwinding_(std::uncaught_exceptions()) {}
  ~RemovedIfUnwound() {
    if (std::uncaught_exceptions() == unwinding_) return;
    if (file_.named) {
      // Held, so that a signal between the two cannot remove a name that
      // another run has just taken.
      HeldSignals held;
      env_.Unlink(file_.path);
      UnguardTempFile();
    }
    env_.Close(file_.fd);
  }
  RemovedIfUnwound(const RemovedIfUnwound&) = delete;
  RemovedIfUnwound& operator=(const RemovedIfUnwound&) = delete;

 private:
  Env& env_;
  const TempFile& file_;
  int unwinding_;
};

// What stands at a path, in an operator's words.
std::string_view KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "an unknown kind of file";
}

// The rename would put a regular file in place of a pipe or a device that
// other programs rely on (with TMPDIR=/dev, /dev/null itself). A directory
// (".", "/", "sub/.") can never be replaced, and finding out only at the
// rename would leave the whole file, secrets and all, in the temporary
// directory. A symbolic link is replaced, not followed, so it goes ahead;
// a path that cannot be looked at is the rename's to report.
kit::Status CheckOutputPath(Env& env, const std::string& out_path) {
  struct stat st;
  if (env.Lstat(out_path, &st) != 0) return {};
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
  return kit::Fail(kit::Error{"replace " + kit::Printable(out_path) + ": " + std::string(KindOfFile(st.st_mode)) +
                              ", not a regular file"});
}

}  // namespace

std::string TempDirectory(const char* tmpdir) {
  if (tmpdir == nullptr || tmpdir[0] == '\0') return "/tmp";
  return tmpdir;
}

kit::Status WriteEnvFile(Env& env, std::string_view temp_dir, const std::string& out_path,
                         const std::vector<std::string>& lines) {
  if (auto allowed = CheckOutputPath(env, out_path); !allowed) return allowed;
  auto file = CreateTempFile(env, temp_dir);
  if (!file) return kit::Fail(file.error());
  kit::Status result;
  {
    RemovedIfUnwound cleanup(env, *file);
    result = FillAndRename(env, *file, temp_dir, out_path, lines);
  }
  // Renamed, or left behind on purpose with the error that names it.
  UnguardTempFile();
  // Closing is the last step on every way out; its failure matters only
  // when it is the first thing to go wrong.
  if (env.Close(file->fd) != 0 && result) {
    return kit::Fail(kit::SystemError("close", file->path, errno));
  }
  return result;
}

}  // namespace envwright
