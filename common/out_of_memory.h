// SPDX-License-Identifier: Apache-2.0
// Running out of memory: each program turns it into its exit in one place,
// and the work that knows what it was doing names itself for the message.
#ifndef KIT_COMMON_OUT_OF_MEMORY_H_
#define KIT_COMMON_OUT_OF_MEMORY_H_

#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/status.h"
#include "common/wipe.h"

namespace kit {

// The fatal stop's message when an allocation fails.
inline constexpr std::string_view kOutOfMemory = "out of memory";

namespace out_of_memory_internal {
// The error of the innermost OutOfMemoryContext that a failed allocation
// unwound, until RunUntilOutOfMemory takes it. One for the process, not one
// per thread: a program's work runs on its main thread, and a variable per
// thread would make every program load the dynamic loader's TLS support.
void Forget() noexcept;
void RecordFirst(Error&& error) noexcept;
std::optional<Error> Take() noexcept;
}  // namespace out_of_memory_internal

// While one lives, a failed allocation is reported as "<op> <path>: Cannot
// allocate memory" rather than as the program's general failure. The text
// is made when the context is entered, while there is memory for it, so
// that recording it as the exception passes needs none. Contexts nest: the
// innermost one the exception leaves is the one reported. A context that
// is entered or left in the ordinary way forgets what one that an
// exception left recorded, since that exception was caught on its way.
// Only a stack object: it must be left in the order it was entered.
class OutOfMemoryContext {
 public:
  OutOfMemoryContext(std::string_view op, std::string_view path)
      : error_(SystemError(op, path, ENOMEM)), unwinding_(std::uncaught_exceptions()) {
    out_of_memory_internal::Forget();
  }
  ~OutOfMemoryContext() {
    if (std::uncaught_exceptions() == unwinding_) {
      out_of_memory_internal::Forget();
    } else {
      out_of_memory_internal::RecordFirst(std::move(error_));
    }
  }
  OutOfMemoryContext(const OutOfMemoryContext&) = delete;
  OutOfMemoryContext& operator=(const OutOfMemoryContext&) = delete;

 private:
  Error error_;
  int unwinding_;
};

// Runs `work`, a program's whole work, and returns the exit status it
// returns. A failed allocation anywhere in it unwinds the stack, so that
// every self-wiping holder on it has wiped its secret, and then returns
// what `stop` returns, given the error of the innermost OutOfMemoryContext
// it left, if any.
template <typename Work, typename Stop>
int RunUntilOutOfMemory(Work&& work, Stop&& stop) {
  out_of_memory_internal::Forget();
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return std::forward<Stop>(stop)(out_of_memory_internal::Take());
  }
}

// Runs `work` as RunUntilOutOfMemory does, for a program whose failed
// allocation ends it with the fatal stop, after the stack is scrubbed: with
// the error of the innermost context it left ("read <path>: Cannot
// allocate memory"), or kOutOfMemory outside any.
template <typename Work>
int StopOnOutOfMemory(Work&& work) {
  return RunUntilOutOfMemory(std::forward<Work>(work), [](const std::optional<Error>& error) -> int {
    ScrubStackAndRegisters();
    if (error) Panic(*error);
    Panic(kOutOfMemory);
  });
}

}  // namespace kit

#endif  // KIT_COMMON_OUT_OF_MEMORY_H_
