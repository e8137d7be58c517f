// SPDX-License-Identifier: Apache-2.0
#include "common/status.h"

#include <cstring>

#include "common/printable.h"

namespace kit {

Error SystemError(std::string_view op, std::string_view path, int errnum) {
  std::string text;
  text.reserve(op.size() + path.size() + 48);
  text.append(op).append(" ");
  AppendPrintable(text, path);
  text.append(": ").append(std::strerror(errnum));
  return Error{std::move(text)};
}

}  // namespace kit
