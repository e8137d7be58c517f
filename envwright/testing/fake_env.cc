// SPDX-License-Identifier: Apache-2.0
#include "envwright/testing/fake_env.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

namespace envwright::testing {
namespace {

// Reports an injected fault the way a system call does, with errno set and -1 returned, so callers
// take their ordinary error path.
int Failed(int errnum) {
  errno = errnum;
  return -1;
}

}  // namespace

FakeEnv::FakeEnv(std::string root, std::string temp_dir) : root_(std::move(root)), temp_dir_(std::move(temp_dir)) {}

std::string FakeEnv::Resolved(const std::string& path) const {
  return path.starts_with('/') ? path : root_ + "/" + path;
}

// The signal comes first, then the exception, then the failure. If the signal is blocked or
// ignored, raise returns and the operation goes on. No caller passes kNone, so that default
// matches nothing.
bool FakeEnv::Faulted(Op op) {
  if (signal_at == op) ::raise(signal);
  if (throw_at == op) throw std::bad_alloc();
  return failing.contains(op);
}

int FakeEnv::Open(const std::string& path, int flags, mode_t mode) {
  if ((flags & O_CREAT) == 0) return ::open(Resolved(path).c_str(), flags, mode);
  // The only file a run creates is the temporary one, and it is private.
  EXPECT_EQ(flags, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
  EXPECT_EQ(mode, 0600u);
  // Recorded before any fault, so refused names show too. With clashes = 2, the third try reaches
  // the system: three names in created, but one "create" in calls.
  created.push_back(path);
  if (create_errno != 0) return Failed(create_errno);
  if (clashes > 0) {
    --clashes;
    return Failed(EEXIST);
  }
  int fd = ::open(Resolved(path).c_str(), flags, mode);
  if (fd < 0) return fd;
  calls.push_back("create");
  temp_fd_ = fd;
  return fd;
}

int FakeEnv::Stat(int fd, struct stat* st) { return ::fstat(fd, st); }

ssize_t FakeEnv::Read(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }

ssize_t FakeEnv::Write(int fd, const void* data, std::size_t size) {
  EXPECT_EQ(fd, temp_fd_);
  // Interruptions are used up before Faulted is asked, so a fault chosen for kWrite waits until
  // they run out.
  if (interrupts > 0) {
    --interrupts;
    return Failed(EINTR);
  }
  if (Faulted(Op::kWrite)) return Failed(fail_errno);
  // A small max_chunk forces short writes: with 4, a caller writing 10 bytes in a loop leaves 4, 4
  // and 2 in writes.
  ssize_t n = ::write(fd, data, std::min(size, max_chunk));
  if (n > 0) {
    content.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
    writes.push_back(static_cast<std::size_t>(n));
  }
  return n;
}

int FakeEnv::Close(int fd) {
  bool temp = fd == temp_fd_;
  if (temp) {
    calls.push_back("close");
    // Forgotten at once, because the system may give the same number to the next file opened.
    temp_fd_ = -1;
  }
  // The descriptor is closed even when the close is to fail, as the system
  // does, so a test leaks nothing.
  int closed = ::close(fd);
  if (temp && Faulted(Op::kClose)) return Failed(fail_errno);
  return closed;
}

int FakeEnv::Sync(int fd) {
  EXPECT_EQ(fd, temp_fd_);
  // Noted before the fault, so a sync that fails still appears in calls; rename and link do the
  // same.
  calls.push_back("sync");
  if (Faulted(Op::kSync)) return Failed(fail_errno);
  return ::fsync(fd);
}

int FakeEnv::Rename(const std::string& from, const std::string& to) {
  // The last name tried is the one that succeeded, so it must be the one renamed.
  EXPECT_EQ(from, created.empty() ? "" : created.back());
  calls.push_back("rename");
  if (Faulted(Op::kRename)) return Failed(fail_errno);
  if (::rename(Resolved(from).c_str(), Resolved(to).c_str()) != 0) return -1;
  renamed_to = to;
  return 0;
}

int FakeEnv::Unlink(const std::string& path) { return ::unlink(Resolved(path).c_str()); }

int FakeEnv::Lstat(const std::string& path, struct stat* st) {
  looked_at = path;
  if (!out_mode) return ::lstat(Resolved(path).c_str(), st);
  // A mode of zero stands for nothing at the path; any other value fills st_mode alone and leaves
  // the other fields zero.
  if (*out_mode == 0) return Failed(ENOENT);
  *st = {};
  st->st_mode = *out_mode;
  return 0;
}

int FakeEnv::OpenUnnamed(const std::string& dir) {
  // Asking for an unnamed file must come before every other recorded step.
  EXPECT_TRUE(calls.empty());
  // The error open gives where the file system does not support O_TMPFILE.
  if (!unnamed) return Failed(EOPNOTSUPP);
  int fd = ::open(Resolved(dir).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return fd;
  unnamed_dir = dir;
  calls.push_back("create unnamed");
  temp_fd_ = fd;
  return fd;
}

int FakeEnv::LinkOpenFile(int fd, const std::string& path) {
  EXPECT_EQ(fd, temp_fd_);
  created.push_back(path);
  // Clashes return before "link" is noted, so calls shows only the attempt that got past them,
  // while created holds every name.
  if (link_clashes > 0) {
    --link_clashes;
    return Failed(EEXIST);
  }
  calls.push_back("link");
  if (Faulted(Op::kLink)) return Failed(fail_errno);
  // The /proc entry is a symbolic link to the open file; AT_SYMLINK_FOLLOW makes linkat name that
  // file and not the entry itself.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Resolved(path).c_str(), AT_SYMLINK_FOLLOW);
}

int FakeEnv::SetBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  // Clears only O_NONBLOCK and writes the other status flags back as they were read.
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

kit::EntropySource& FakeEnv::Entropy() { return entropy != nullptr ? *entropy : kernel_; }

int FakeEnv::MonotonicTime(timespec* now) {
  if (!clock) return ::clock_gettime(CLOCK_MONOTONIC, now);
  *now = *clock;
  return 0;
}

}  // namespace envwright::testing
