// Reading whole files, with errors that name the operation and the path.
#ifndef KIT_COMMON_FILE_H_
#define KIT_COMMON_FILE_H_

#include <cstddef>
#include <limits>
#include <string>

#include "common/status.h"

namespace kit {

// Returns every byte of the file at `path`. Fails with "open <path>: ..." or
// "read <path>: ..." (a directory fails on read), and with "read <path>: file
// is larger than N bytes" once more than `limit` bytes arrive, so endless
// devices cannot exhaust memory.
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace kit

#endif  // KIT_COMMON_FILE_H_
