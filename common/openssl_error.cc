// SPDX-License-Identifier: Apache-2.0
#include "common/openssl_error.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <string>

namespace kit {
namespace {

// The programs start OpenSSL without its error texts, which only a failure
// needs. OpenSSL loads them when a thread records its first error; loading
// them here as well keeps the reasons in words whatever a release does
// there. Called only once an error was taken from the queue: the queue then
// exists, so a refusal of memory while the texts load is recorded in it;
// with no queue yet, recording it would make OpenSSL load the texts again
// under the guard it is already inside, and wait for itself.
void LoadErrorTexts() { (void)OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr); }

}  // namespace

Error OpensslError(std::string_view context) {
  std::string text(context);
  text.append(": ");
  unsigned long code = ERR_get_error();
  if (code == 0) {
    text.append("unknown error");
  } else {
    LoadErrorTexts();
    if (const char* reason = ERR_reason_error_string(code); reason != nullptr) {
      text.append(reason);
    } else {
      char buffer[256];
      ERR_error_string_n(code, buffer, sizeof buffer);
      text.append(buffer);
    }
  }
  ERR_clear_error();
  return Error{std::move(text)};
}

}  // namespace kit
