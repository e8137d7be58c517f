// SPDX-License-Identifier: Apache-2.0
// How the kit's programs write: unbuffered system writes, every byte
// accounted for, and the broken-pipe rule.
#ifndef KIT_COMMON_OUTPUT_H_
#define KIT_COMMON_OUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/file.h"
#include "common/status.h"

namespace kit {

// Makes a broken pipe an error value on every file, so that only standard
// output and standard error turn it back into the signal (WriteAll). Call
// once at the start of main; it also undoes a parent's ignored or blocked
// SIGPIPE for those two streams.
void InstallBrokenPipeRule();

// Makes a write past the file-size limit (ulimit -f) fail with "File too
// large", reported like any failed write, rather than end the process by
// SIGXFSZ: that signal leaves a cut output, no message, a core with the
// whole text in it and, in envwright, its temporary file. An outside
// SIGXFSZ is then ignored too. Call once at the start of main, before any
// signal handler is installed, so that none takes the signal over.
void InstallFileSizeRule();

// Writes all of `data` to `fd`, resuming after short writes and signals.
// `name` is the path used in the error text ("write <name>: <reason>").
// When `fd` is standard output or standard error and its reader has closed
// the pipe, the process ends through SIGPIPE and this does not return.
Status WriteAll(int fd, std::string_view data, std::string_view name);

// The same through `files`.
Status WriteAll(Files& files, int fd, std::string_view data, std::string_view name);

// Writes all of `data` to `fd` as WriteAll does, a closed pipe on standard
// output or standard error included, but without taking any memory: for
// the lines written once memory has run out. False when a write fails.
bool WriteAllWithoutMemory(int fd, std::string_view data) noexcept;

// Destination of a byte stream.
class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of `data` or returns the first failure.
  virtual Status Write(std::string_view data) = 0;
};

// Writes straight to a file descriptor, one system write per call (more
// only when the kernel takes part of it).
class FdWriter final : public Writer {
 public:
  FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Status Write(std::string_view data) override;

 private:
  int fd_;
  std::string name_;
};

// Gathers small writes into a fixed buffer in front of another Writer. A
// write larger than the free space fills and flushes the buffer, and a
// write that meets an empty buffer and does not fit goes through whole
// without a copy. After a failure every later call returns that failure.
// The buffer is wiped when the writer is destroyed, since it may have held
// secrets.
class BufferedWriter final : public Writer {
 public:
  BufferedWriter(Writer& out, std::size_t capacity);
  ~BufferedWriter() override;
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  Status Write(std::string_view data) override;
  // Hands everything buffered to the underlying writer.
  Status Flush();

 private:
  Writer& out_;
  std::string buffer_;
  std::size_t capacity_;
  Status failure_;
};

}  // namespace kit

#endif  // KIT_COMMON_OUTPUT_H_
