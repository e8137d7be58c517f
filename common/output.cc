// SPDX-License-Identifier: Apache-2.0
#include "common/output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/wipe.h"

namespace kit {
namespace {

[[noreturn]] void DieOfBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGPIPE);
  // Only reached if the signal could not be delivered.
  _exit(128 + SIGPIPE);
}

}  // namespace

void InstallBrokenPipeRule() { std::signal(SIGPIPE, SIG_IGN); }

void InstallFileSizeRule() { std::signal(SIGXFSZ, SIG_IGN); }

Status WriteAll(Files& files, int fd, std::string_view data, std::string_view name) {
  while (!data.empty()) {
    ssize_t n = files.Write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && (fd == STDOUT_FILENO || fd == STDERR_FILENO)) DieOfBrokenPipe();
      return Fail(SystemError("write", name, errno));
    }
    // A write that takes nothing would otherwise be tried for ever.
    if (n == 0) return Fail(SystemError("write", name, EIO));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool WriteAllWithoutMemory(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && (fd == STDOUT_FILENO || fd == STDERR_FILENO)) DieOfBrokenPipe();
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Status WriteAll(int fd, std::string_view data, std::string_view name) {
  SystemFiles files;
  return WriteAll(files, fd, data, name);
}

Status FdWriter::Write(std::string_view data) { return WriteAll(fd_, data, name_); }

BufferedWriter::BufferedWriter(Writer& out, std::size_t capacity) : out_(out), capacity_(capacity) {
  buffer_.reserve(capacity);
}

BufferedWriter::~BufferedWriter() { WipeString(buffer_); }

Status BufferedWriter::Write(std::string_view data) {
  if (!failure_) return failure_;
  while (data.size() > capacity_ - buffer_.size()) {
    if (buffer_.empty()) {
      failure_ = out_.Write(data);
      return failure_;
    }
    std::size_t room = capacity_ - buffer_.size();
    buffer_.append(data.substr(0, room));
    data.remove_prefix(room);
    if (auto flushed = Flush(); !flushed) return flushed;
  }
  buffer_.append(data);
  return {};
}

Status BufferedWriter::Flush() {
  if (!failure_) return failure_;
  if (buffer_.empty()) return {};
  failure_ = out_.Write(buffer_);
  WipeMemory(buffer_.data(), buffer_.size());
  buffer_.clear();
  return failure_;
}

}  // namespace kit
