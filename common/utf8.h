// SPDX-License-Identifier: Apache-2.0
// Recognising well-formed UTF-8.
#ifndef KIT_COMMON_UTF8_H_
#define KIT_COMMON_UTF8_H_

#include <cstddef>
#include <string_view>

namespace kit {

// Length (1 to 4) of the well-formed UTF-8 sequence at the start of `s`, or
// 0 when none starts there (also for empty `s`). Overlong forms, surrogates
// and values above U+10FFFF are not well-formed.
std::size_t Utf8SequenceLength(std::string_view s);

// True when all of `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace kit

#endif  // KIT_COMMON_UTF8_H_
