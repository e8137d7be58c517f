// SPDX-License-Identifier: Apache-2.0
// Matching configuration keys written in any letter case.
#ifndef KIT_ENVWRIGHT_JSON_CASE_FOLD_H_
#define KIT_ENVWRIGHT_JSON_CASE_FOLD_H_

#include <string_view>

namespace envwright {

// Whether `key`, read as UTF-8, equals `name` character for character under
// Unicode simple case folding. `name` must consist of lower-case ASCII
// letters, digits and underscores; then the only characters that fold onto
// it are its own, the capital ASCII letters, KELVIN SIGN (onto k) and LATIN
// SMALL LETTER LONG S (onto s).
bool FoldedEquals(std::string_view key, std::string_view name);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_JSON_CASE_FOLD_H_
