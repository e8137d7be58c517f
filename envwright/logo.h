// SPDX-License-Identifier: Apache-2.0
// The alternative logo as the ALT_LOGO line: the image file's bytes as a
// base64 data URL.
#ifndef KIT_ENVWRIGHT_LOGO_H_
#define KIT_ENVWRIGHT_LOGO_H_

#include <string>
#include <string_view>

#include "common/file.h"
#include "common/status.h"

namespace envwright {

// The data URL prefix for an image at `imagePath`, judged by the extension
// of its last element alone, letter case included: ".png", ".jpg", ".jpeg"
// or ".svg". Any other fails with "unsupported image format: <extension>".
kit::Result<std::string> getBase64EncodedImagePrefix(std::string_view imagePath);

// The ALT_LOGO export line for the image open at `fd` in `files`: exactly as many
// bytes as the file's size when this is called, encoded behind the prefix
// that `absolute` calls for. Errors name `path` (the path as configured):
// "stat <path>: ...", "read <path>: ..." (also "Cannot allocate memory"
// when the encoding does not fit in memory, and "file ended after N of M
// bytes" when it shrank), and only once the whole file was read, the
// unsupported-format error; a file of that kind is read but not encoded.
kit::Result<std::string> ReadLogoLine(kit::Files& files, int fd, const std::string& path,
                                      std::string_view absolute);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_LOGO_H_
