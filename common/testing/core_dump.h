// SPDX-License-Identifier: Apache-2.0
// What a program leaves in its memory when it ends, for the tests that
// check that no secret outlives its use.
#ifndef KIT_COMMON_TESTING_CORE_DUMP_H_
#define KIT_COMMON_TESTING_CORE_DUMP_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/testing/sanitizers.h"
#include "common/testing/temp_dir.h"

namespace kit::testing {

// Whether the programs under test, built as this test is, can be dumped:
// with AddressSanitizer each reserves terabytes of shadow memory, which
// gdb would write out.
inline constexpr bool kProgramsCanBeDumped = !kAddressSanitizer;

struct CoreAtExit {
  // The status the program asked the kernel to exit with; -1 when gdb
  // never saw it ask.
  int exit_status = -1;
  // Every byte of the memory dump; empty when gdb could not make one.
  std::string core;
  // gdb's messages and the program's standard error, for failure reports.
  std::string log;
};

// Runs `argv` under gdb and stops it where it asks the kernel to end the
// process: after main has returned and every destructor and exit handler
// has run, or at the fatal stop. Dumps its memory there into `dir` and
// reads the dump back, deleting the file. The program's standard output
// goes to the file `stdout_path`.
CoreAtExit RunToExitAndDump(const std::vector<std::string>& argv, const std::string& stdout_path, const TempDir& dir);

// A secret that must not outlive a run, with a name for failure reports.
struct Secret {
  std::string name;
  std::string bytes;
};

// The secrets of an RSA private key file, read by OpenSSL: each body line of
// its block, and d, p and q both as big-endian bytes (how DER and the key
// readers carry them) and reversed (the little-endian words of big-number
// libraries). Throws when OpenSSL cannot read the key.
std::vector<Secret> RsaKeyFileSecrets(const std::string& pem);

// The names of the secrets of which `memory` holds some part. Each secret is
// looked for in pieces of 32 bytes, 16 apart, so that a copy whose start
// the allocator has overwritten with its own bookkeeping still shows.
// Secrets shorter than 24 bytes are passed over: they could occur by chance.
std::vector<std::string> SecretsFoundIn(std::string_view memory, const std::vector<Secret>& secrets);

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_CORE_DUMP_H_
