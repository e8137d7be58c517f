// SPDX-License-Identifier: Apache-2.0
// Writing the environment file so that readers only ever see the old file
// or the complete new one.
#ifndef KIT_ENVWRIGHT_ENV_FILE_H_
#define KIT_ENVWRIGHT_ENV_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "envwright/disk.h"

namespace envwright {

// Where temporary files go: `tmpdir` (the value of TMPDIR) unless it is
// null or empty, else "/tmp".
std::string TempDirectory(const char* tmpdir);

// Writes each of `lines` followed by a line feed into a new file of mode
// 0600 named "tessary-config-<random number>" in `temp_dir`, forces it to
// stable storage and renames it onto `out_path` while it is still open; the
// replaced file's permissions are not kept. A name already taken is drawn
// again, up to 10000 times. Once the file exists it is closed on every way
// out, and a failure to close is reported only when nothing failed before.
// A failure after creation leaves the temporary file behind and `out_path`
// untouched; a rename onto a directory fails with "File exists".
kit::Status WriteEnvFile(Disk& disk, std::string_view temp_dir, const std::string& out_path,
                         const std::vector<std::string>& lines);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_ENV_FILE_H_
