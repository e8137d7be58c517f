// SPDX-License-Identifier: Apache-2.0
// The certificate's names: a single common name, encoded as both the
// subject and the issuer.
#ifndef KIT_SEALWRIGHT_DISTINGUISHED_NAME_H_
#define KIT_SEALWRIGHT_DISTINGUISHED_NAME_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace sealwright {

// True when every byte of `text` may stand in a PrintableString: letters,
// digits, the space and ' ( ) + , - . / : = ?
bool IsPrintableString(std::string_view text);

// The DER Name that holds one RDN with one commonName attribute whose value
// is `common_name` unchanged: a PrintableString when it qualifies,
// otherwise a UTF8String. Fails when `common_name` is not valid UTF-8.
kit::Result<std::string> EncodeCommonNameOnlyName(std::string_view common_name);

}  // namespace sealwright

#endif  // KIT_SEALWRIGHT_DISTINGUISHED_NAME_H_
