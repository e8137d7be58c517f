/*
 * Turns a null return from OpenSSL's big-number allocation, import and copy calls into a
 * kit::Error naming the call, and a good pointer into an owning handle.
 */
#include "primewright/bignum.h"

#include <openssl/err.h>

#include <string>

namespace primewright {

kit::Error BnError(std::string_view op) {
  // Takes the earliest queued error as the reason, then empties the queue so that leftovers are
  // not blamed on a later failure.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  std::string message(op);
  message.append(" failed");
  if (reason != nullptr) message.append(": ").append(reason);
  return kit::Error{std::move(message)};
}

kit::Result<Bn> NewBn() {
  Bn bn(BN_new());
  if (!bn) return kit::Fail(BnError("BN_new"));
  return bn;
}

kit::Result<Bn> BnFromBytes(std::span<const std::uint8_t> bytes) {
  Bn bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  if (!bn) return kit::Fail(BnError("BN_bin2bn"));
  return bn;
}

kit::Result<Bn> CopyBn(const BIGNUM* a) {
  Bn bn(BN_dup(a));
  if (!bn) return kit::Fail(BnError("BN_dup"));
  return bn;
}

kit::Result<BnCtx> NewBnCtx() {
  BnCtx ctx(BN_CTX_new());
  if (!ctx) return kit::Fail(BnError("BN_CTX_new"));
  return ctx;
}

}  // namespace primewright
