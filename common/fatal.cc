// SPDX-License-Identifier: Apache-2.0
#include "common/fatal.h"

#include <execinfo.h>
#include <unistd.h>

#include "common/output.h"

namespace kit {
namespace {

// The stop also serves when memory has run out, so nothing on its way may
// allocate. Only the text of a failed write would, and a failure to write
// to standard error has nowhere to be reported.
void WriteToStandardError(std::string_view text) {
  try {
    (void)WriteAll(STDERR_FILENO, text, "/dev/stderr");
  } catch (...) {
  }
}

}  // namespace

void Panic(std::string_view message) {
  WriteToStandardError("panic: ");
  WriteToStandardError(message);
  WriteToStandardError("\n\n");
  void* frames[64];
  int depth = backtrace(frames, 64);
  backtrace_symbols_fd(frames, depth, STDERR_FILENO);
  _exit(2);
}

void Panic(const Error& error) { Panic(error.message); }

}  // namespace kit
