#include "common/fatal.h"

#include <execinfo.h>
#include <unistd.h>

#include <string>

#include "common/output.h"

namespace kit {

void Panic(std::string_view message) {
  std::string head;
  head.reserve(message.size() + 32);
  head.append("panic: ").append(message).append("\n\n");
  (void)WriteAll(STDERR_FILENO, head, "/dev/stderr");
  void* frames[64];
  int depth = backtrace(frames, 64);
  backtrace_symbols_fd(frames, depth, STDERR_FILENO);
  _exit(2);
}

void Panic(const Error& error) { Panic(error.message); }

}  // namespace kit
