// SPDX-License-Identifier: Apache-2.0
#include "common/undumpable.h"

#include <sys/prctl.h>

#include <cerrno>

namespace kit {

// Turns the kernel's dumpable flag off and hands a refusal back as an error status.
Status MakeUndumpable() {
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return Fail(SystemError("prctl", "PR_SET_DUMPABLE", errno));
  return {};
}

}  // namespace kit
