// SPDX-License-Identifier: Apache-2.0
// hostprint: prints this host's identifier for Tessary.
#include <unistd.h>

#include "common/crypto_memory.h"
#include "common/fatal.h"
#include "common/out_of_memory.h"
#include "common/output.h"
#include "hostprint/machine_id/machine_id.h"

namespace {

int Run() {
  auto id = machine_id::GetTessaryMachineID();
  if (!id) kit::Panic(id.error());
  id->push_back('\n');
  // An install script stores this line; a lost write must not look like success.
  if (auto written = kit::WriteAll(STDOUT_FILENO, *id, "/dev/stdout"); !written) {
    kit::Panic(written.error());
  }
  return 0;
}

}  // namespace

int main() {
  kit::InstallBrokenPipeRule();
  kit::InstallFileSizeRule();
  // The wiping allocator is what lets OpenSSL start safely when memory is
  // short; wiping the machine id's traces comes with it.
  if (auto wiping = kit::InstallWipingCryptoAllocator(); !wiping) kit::Panic(wiping.error());
  if (auto started = kit::StartCryptoLibrary(); !started) kit::Panic(started.error());
  return kit::StopOnOutOfMemory(Run);
}
