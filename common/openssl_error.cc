// SPDX-License-Identifier: Apache-2.0
#include "common/openssl_error.h"

#include <openssl/err.h>

#include <string>

namespace kit {

Error OpensslError(std::string_view context) {
  std::string text(context);
  text.append(": ");
  unsigned long code = ERR_get_error();
  if (code == 0) {
    text.append("unknown error");
  } else if (const char* reason = ERR_reason_error_string(code); reason != nullptr) {
    text.append(reason);
  } else {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text.append(buffer);
  }
  ERR_clear_error();
  return Error{std::move(text)};
}

}  // namespace kit
