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

// A value of type T, or the Error that kept the operation from making one.
// Dropping a result unread draws a warning, which the kit's builds make an
// error: a failure that nobody looks at goes unreported. Where a caller means to ignore one,
// it casts it to void and says why beside the cast.
//
// A class rather than an alias of std::expected, because only a class can
// carry [[nodiscard]]; it adds nothing else, so everything std::expected
// offers works unchanged.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Base = std::expected<T, Error>;
  using Base::Base;

  // A plain std::expected of the same kind becomes a Result implicitly, as
  // it would have when Result was an alias.
  constexpr Result(const Base& other) : Base(other) {}
  constexpr Result(Base&& other) : Base(std::move(other)) {}
};

// Success carries nothing.
using Status = Result<void>;

// Fail(...) builds the error side of a Result or Status.
inline std::unexpected<Error> Fail(std::string message) { return std::unexpected<Error>(Error{std::move(message)}); }

inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// SystemError(op, path, errnum) is the kit's wording for a failed system
// call on a file: "<op> <path>: <reason>", e.g. "open /etc/machine-id: No
// such file or directory". Control characters in the path are escaped as
// AppendPrintable does, so the line reaches a terminal as one harmless line.
Error SystemError(std::string_view op, std::string_view path, int errnum);

}  // namespace kit

#endif  // KIT_COMMON_STATUS_H_
