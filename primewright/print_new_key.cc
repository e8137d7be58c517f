// SPDX-License-Identifier: Apache-2.0
#include "primewright/print_new_key.h"

#include "primewright/key_generator.h"
#include "primewright/private_key_file.h"

namespace primewright {

kit::Status PrintNewKey(kit::SecureRandom& random, kit::Writer& out) {
  KeyGenerator generator(random, random);
  auto key = generator.Generate();
  if (!key) return kit::Fail(key.error());
  return WriteRsaPrivateKeyFile(out, *key);
}

}  // namespace primewright
