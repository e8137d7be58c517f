// SPDX-License-Identifier: Apache-2.0
// The alternative logo as the ALT_LOGO line: the image file's bytes as a
// base64 data URL.
#ifndef KIT_ENVWRIGHT_LOGO_H_
#define KIT_ENVWRIGHT_LOGO_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/file.h"
#include "common/status.h"

namespace envwright {

// The data URL prefix for an image at `imagePath`, judged by the extension
// of its last element alone, letter case included: ".png", ".jpg", ".jpeg"
// or ".svg". Any other fails with "unsupported image format: <extension>".
kit::Result<std::string> getBase64EncodedImagePrefix(std::string_view imagePath);

// The most bytes a logo may hold. A logo is tens of kilobytes; the bound
// is the configuration's, so that a path to an endless device or a huge
// file ends in an error line instead of taking the host's memory.
inline constexpr std::size_t kMaxLogoBytes = std::size_t{64} << 20;

// The most bytes the kernel copies for one environment string ("NAME=",
// the value and the closing NUL) when it starts a program; a longer one
// makes every program started with it fail with "Argument list too long".
inline constexpr std::size_t kMaxEnvironmentString = 131072;

// The ALT_LOGO export line for the image open at `fd` in `files`: every
// byte read from `fd` until end of file, encoded behind the prefix that
// `absolute` calls for. The size the file system reports is only a hint
// for the first allocation, because devices, pipes and /proc files report
// none or a wrong one. Errors name `path` (the path as configured):
// "stat <path>: ...", "read <path>: ...", and "read <path>: file is
// larger than <limit> bytes" as soon as more than `limit` bytes arrive, or
// at once for a regular file whose size is over it; and only once the
// whole file was read, the unsupported-format error. A file of that kind is
// read but not encoded. When the encoding does not fit in memory,
// std::bad_alloc goes on up, within an OutOfMemoryContext of "read <path>".
kit::Result<std::string> ReadLogoLine(kit::Files& files, int fd, const std::string& path, std::string_view absolute,
                                      std::size_t limit = kMaxLogoBytes);

// The bytes the ALT_LOGO variable of `line` (made by ReadLogoLine) takes
// as an environment string: "ALT_LOGO=", the value as the shell hands it
// on, without the quotes, and the closing NUL.
std::size_t LogoEnvironmentStringSize(std::string_view line);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_LOGO_H_
