// SPDX-License-Identifier: Apache-2.0
// primewright: prints a new 2048-bit RSA private key for signing
// single-sign-on messages. It reads no arguments.
#include <unistd.h>

#include "common/crypto_memory.h"
#include "common/fatal.h"
#include "common/out_of_memory.h"
#include "common/output.h"
#include "common/secure_random.h"
#include "common/undumpable.h"
#include "common/wipe.h"
#include "primewright/print_new_key.h"
#include "primewright/secret_memory.h"

namespace {

// The whole key fits in the buffer, so it leaves in a single write.
constexpr std::size_t kOutputBuffer = 4096;

// Every secret lives and dies inside this call.
kit::Status PrintToStandardOutput() {
  kit::KernelEntropy kernel;
  kit::SecureRandom random(kernel);
  kit::FdWriter standard_output(STDOUT_FILENO, "/dev/stdout");
  kit::BufferedWriter out(standard_output, kOutputBuffer);
  if (auto printed = primewright::PrintNewKey(random, out); !printed) return printed;
  return out.Flush();
}

int Run() {
  kit::Status printed = PrintToStandardOutput();
  kit::ScrubStackAndRegisters();
  if (!printed) {
    if (kit::CryptoMemoryRefused()) kit::Panic(kit::kOutOfMemory);
    // An install script saves what we print as the key file; a lost or
    // short write must not pass for success.
    kit::Panic(printed.error());
  }
  return 0;
}

}  // namespace

int main() {
  if (auto undumpable = kit::MakeUndumpable(); !undumpable) kit::Panic(undumpable.error());
  kit::InstallBrokenPipeRule();
  kit::InstallFileSizeRule();
  if (auto wiping = primewright::InstallWipingAllocators(); !wiping) kit::Panic(wiping.error());
  if (auto started = kit::StartCryptoLibrary(); !started) kit::Panic(started.error());
  return kit::StopOnOutOfMemory(Run);
}
