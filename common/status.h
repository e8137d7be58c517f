// SPDX-License-Identifier: Apache-2.0
// Results of operations that can fail: a value or an Error with a text.
#ifndef KIT_COMMON_STATUS_H_
#define KIT_COMMON_STATUS_H_

#include <expected>
#include <string>
#include <utility>

namespace kit {

// The failure of one operation. `message` is the complete text a user sees;
// callers hand it up unchanged.
struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

// Success carries nothing.
using Status = std::expected<void, Error>;

// Fail(...) builds the error side of a Result or Status.
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

// SystemError(op, path, errnum) is the kit's wording for a failed system
// call on a file: "<op> <path>: <reason>", e.g. "open /etc/machine-id: No
// such file or directory".
Error SystemError(std::string_view op, std::string_view path, int errnum);

}  // namespace kit

#endif  // KIT_COMMON_STATUS_H_
