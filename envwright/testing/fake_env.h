// SPDX-License-Identifier: Apache-2.0
// The one stand-in for the system an envwright run works on: the real file
// system in a scratch directory, with the faults a test switches on and a
// record of what the run asked for.
#ifndef KIT_ENVWRIGHT_TESTING_FAKE_ENV_H_
#define KIT_ENVWRIGHT_TESTING_FAKE_ENV_H_

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/secure_random.h"
#include "envwright/env.h"

namespace envwright::testing {

// Relative paths start from `root`, which is also the working directory;
// absolute paths are used as they are, so that a guarded temporary file is
// the one the signal handler removes. Every call goes to the system unless
// a fault below says otherwise. The temporary file is the one created
// exclusively or without a name; the faults of writing, syncing, linking
// and closing are its faults.
class FakeEnv final : public Env {
 public:
  enum class Op { kNone, kWrite, kSync, kLink, kRename, kClose };

  FakeEnv(std::string root, std::string temp_dir);

  // Faults.
  int clashes = 0;       // exclusive creations that find the name taken
  int create_errno = 0;  // when set, every exclusive creation fails with it
  std::set<Op> failing;  // the operations that fail with fail_errno
  int fail_errno = EIO;
  std::size_t max_chunk = SIZE_MAX;  // the most bytes one write takes
  int interrupts = 0;                // writes interrupted before any byte
  bool unnamed = false;              // whether the temporary directory holds a file without a name
  int link_clashes = 0;              // names taken when the unnamed file is named
  std::optional<mode_t> out_mode;    // what Lstat reports, without looking; nullopt: the real one
  Op signal_at = Op::kNone;          // raises `signal` as this operation starts
  int signal = SIGTERM;
  Op throw_at = Op::kNone;                // throws std::bad_alloc as this operation starts
  kit::EntropySource* entropy = nullptr;  // nullptr: the kernel's
  std::optional<timespec> clock;          // a reading that never moves; nullopt: the real clock

  // What the run asked for.
  std::vector<std::string> created;  // every temporary name tried, by creation or link
  // The temporary file's life: "create", "create unnamed", "sync", "link",
  // "rename", "close".
  std::vector<std::string> calls;
  std::string content;              // every byte written to the temporary file
  std::vector<std::size_t> writes;  // the size of each successful write
  std::string renamed_to;
  std::string looked_at;  // the path given to Lstat
  std::string unnamed_dir;

  // An exclusive creation is the temporary file's, with its faults; any
  // other open, and every read, is the system's.
  int Open(const std::string& path, int flags, mode_t mode) override;
  int Stat(int fd, struct stat* st) override;
  ssize_t Read(int fd, void* data, std::size_t size) override;
  int SetBlocking(int fd) override;

  // The temporary file's life, each step with its fault and its record.
  int OpenUnnamed(const std::string& dir) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  int Sync(int fd) override;
  int LinkOpenFile(int fd, const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
  int Unlink(const std::string& path) override;

  // What stands at the output path: out_mode, or the system's answer.
  int Lstat(const std::string& path, struct stat* st) override;

  kit::Result<std::string> WorkingDirectory() override { return root_; }
  std::string TempDirectory() override { return temp_dir_; }
  kit::EntropySource& Entropy() override;
  int MonotonicTime(timespec* now) override;

 private:
  std::string Resolved(const std::string& path) const;
  // Raises or throws when `op` is the one chosen; true when it is to fail.
  bool Faulted(Op op);

  std::string root_;
  std::string temp_dir_;
  int temp_fd_ = -1;
  kit::KernelEntropy kernel_;
};

}  // namespace envwright::testing

#endif  // KIT_ENVWRIGHT_TESTING_FAKE_ENV_H_
