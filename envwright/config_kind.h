// SPDX-License-Identifier: Apache-2.0
// What the value of a configuration key is. Both readers and the YAML
// tree's schema speak of a key's value in these terms, so that a new kind
// of value is one more case everywhere the compiler checks a switch.
#ifndef KIT_ENVWRIGHT_CONFIG_KIND_H_
#define KIT_ENVWRIGHT_CONFIG_KIND_H_

namespace envwright {

enum class ConfigKind : unsigned char {
  kText,      // a scalar, kept as written
  kTextList,  // a sequence of scalars
  kSection,   // a mapping of further keys
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_CONFIG_KIND_H_
