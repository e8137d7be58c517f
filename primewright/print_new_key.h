// SPDX-License-Identifier: Apache-2.0
// One run of primewright, short of the process around it.
#ifndef KIT_PRIMEWRIGHT_PRINT_NEW_KEY_H_
#define KIT_PRIMEWRIGHT_PRINT_NEW_KEY_H_

#include "common/output.h"
#include "common/secure_random.h"
#include "common/status.h"

namespace primewright {

// Generates a key from `random` and writes it to `out` as an RSA private key
// file. Nothing reaches `out` unless a whole key was made. Returns the
// random source's error or the first write failure, unchanged; every
// secret is wiped before this returns.
kit::Status PrintNewKey(kit::SecureRandom& random, kit::Writer& out);

}  // namespace primewright

#endif  // KIT_PRIMEWRIGHT_PRINT_NEW_KEY_H_
