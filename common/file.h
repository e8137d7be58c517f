// Reading whole files, with errors that name the operation and the path.
#ifndef KIT_COMMON_FILE_H_
#define KIT_COMMON_FILE_H_

#include <cstddef>
#include <limits>
#include <string>

#include "common/status.h"

namespace kit {

// Returns every byte of the file at `path`. Fails with "open <path>: ..." or
// "read <path>: ..." (a directory fails on read), with "read <path>: file is
// larger than N bytes" once more than `limit` bytes arrive, so endless
// devices cannot exhaust memory, and with "read <path>: Cannot allocate
// memory" when there is no memory for the bytes. A regular file is read into
// one buffer of its size; any buffer given up on the way, and the bytes read
// before a failure, are wiped, since they may be secret.
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace kit

#endif  // KIT_COMMON_FILE_H_
