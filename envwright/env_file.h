// SPDX-License-Identifier: Apache-2.0
// Writing the environment file so that readers only ever see the old file
// or the complete new one.
#ifndef KIT_ENVWRIGHT_ENV_FILE_H_
#define KIT_ENVWRIGHT_ENV_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "envwright/env.h"

namespace envwright {

// Where temporary files go: `tmpdir` (the value of TMPDIR) unless it is
// null or empty, else "/tmp".
std::string TempDirectory(const char* tmpdir);

// Writes each of `lines` followed by a line feed into a new file of mode
// 0600 in `temp_dir`, forces it to stable storage, names it
// "tessary-config-<random number>" there and renames it onto `out_path`
// while it is still open; the replaced file's permissions are not kept.
// Where the directory allows, the file has no name until it is complete
// (so a run killed while writing leaves nothing); elsewhere it is created
// under that name. A name already taken is drawn again, up to 10000 times.
// While the named file exists a terminating signal removes it (see
// InstallSignalCleanup). Once the file exists it is closed on every way
// out, and a failure to close is reported only when nothing failed before.
// Fails before creating anything with "replace <out_path>: a named pipe,
// not a regular file" (or a directory, a device, a socket) when such a
// file stands at `out_path`. A failure once the file has its name leaves
// it behind and `out_path` untouched; a failure before, only possible
// without a name, leaves nothing. A rename onto a directory that appeared
// after the check fails with "File exists".
// A failed allocation while the file exists goes on up as std::bad_alloc
// once the file is closed and, if it has a name, removed: nothing would
// name it for the operator. The number in the name comes from
// env.Entropy() when that is ready without waiting, else from
// env.MonotonicTime() and the process id.
kit::Status WriteEnvFile(Env& env, std::string_view temp_dir, const std::string& out_path,
                         const std::vector<std::string>& lines);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_ENV_FILE_H_
