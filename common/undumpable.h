// SPDX-License-Identifier: Apache-2.0
// Keeping a process that holds keys out of core dumps and out of reach of
// the user's other processes.
#ifndef KIT_COMMON_UNDUMPABLE_H_
#define KIT_COMMON_UNDUMPABLE_H_

#include "common/status.h"

namespace kit {

// Marks this process non-dumpable for the rest of its life, whatever ends
// it: a bug, a signal from outside, a limit met. The kernel then writes no
// core for it, neither to a file nor to a pipe handler, and no other
// process of the same user may attach to it or read its memory. A process
// with CAP_SYS_PTRACE (a debugger run as root) still may, and swap still
// holds what it is given, so secrets are wiped all the same. Call first in
// main: every moment before it is one in which a core would be written.
// Fails with "prctl PR_SET_DUMPABLE: <reason>".
Status MakeUndumpable();

}  // namespace kit

#endif  // KIT_COMMON_UNDUMPABLE_H_
