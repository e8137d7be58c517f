// SPDX-License-Identifier: Apache-2.0
// sealwright: prints a self-signed certificate for the RSA private key in a
// key file, naming the given common name as subject and issuer.
#include <unistd.h>

#include <string>
#include <string_view>

#include "common/crypto_memory.h"
#include "common/fatal.h"
#include "common/flags.h"
#include "common/out_of_memory.h"
#include "common/output.h"
#include "common/pem.h"
#include "common/secure_random.h"
#include "common/undumpable.h"
#include "common/wipe.h"
#include "sealwright/certificate.h"
#include "sealwright/clock.h"
#include "sealwright/rsa_private_key.h"
#include "sealwright/serial_number.h"

namespace {

struct Options {
  std::string rsaPrivateKey;  // the key file's path
  std::string commonName;
};

// Reads the command line. A help request or an option error ends the
// process inside; so does a missing or empty option.
Options ReadOptions(int argc, char** argv) {
  kit::FlagSet flags(argc > 0 ? argv[0] : "");
  flags.Define("key", "", "path to private key");
  flags.Define("commonName", "", "Common name for certificate Issuer and Subject");
  flags.ParseOrExit(argc, argv);
  Options options{flags.Value("key"), flags.Value("commonName")};
  if (options.commonName.empty() || options.rsaPrivateKey.empty()) {
    kit::Panic("must supply -key and -commonName");
  }
  return options;
}

// The key lives only inside this call, so every copy of it is wiped before
// the caller may stop on an error.
kit::Result<std::string> CertifyKeyFile(const std::string& rsaPrivateKey,
                                        const sealwright::CertificateTemplate& cert_template) {
  auto key = sealwright::ReadRsaPrivateKeyFile(rsaPrivateKey);
  if (!key) return kit::Fail(key.error());
  return sealwright::BuildCertificate(cert_template, *key);
}

// An install script saves this text as the certificate; a lost write must
// not look like success.
kit::Status PrintCertificate(std::string_view cert) {
  kit::FdWriter stdout_writer(STDOUT_FILENO, "/dev/stdout");
  kit::BufferedWriter out(stdout_writer, 8192);
  if (auto written = kit::WritePem(out, "CERTIFICATE", cert); !written) return written;
  return out.Flush();
}

int Run(int argc, char** argv) {
  Options options = ReadOptions(argc, argv);

  kit::KernelEntropy entropy;
  kit::SecureRandom random(entropy);
  auto serial = sealwright::DrawSerial(random);
  if (!serial) kit::Panic(serial.error());

  sealwright::KernelClock clock;
  auto cert_template = sealwright::MakeTemplate(*serial, clock, options.commonName);

  auto cert = CertifyKeyFile(options.rsaPrivateKey, cert_template);
  // Signing leaves pieces of the key's numbers on the stack below us.
  kit::ScrubStackAndRegisters();
  if (!cert) {
    if (kit::CryptoMemoryRefused()) kit::Panic(kit::kOutOfMemory);
    kit::Panic(cert.error());
  }

  if (auto printed = PrintCertificate(*cert); !printed) kit::Panic(printed.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto undumpable = kit::MakeUndumpable(); !undumpable) kit::Panic(undumpable.error());
  kit::InstallBrokenPipeRule();
  kit::InstallFileSizeRule();
  // Before OpenSSL does any work: it takes the wiping allocator only before
  // its first allocation.
  if (auto wiping = kit::InstallWipingCryptoAllocator(); !wiping) kit::Panic(wiping.error());
  if (auto started = kit::StartCryptoLibrary(); !started) kit::Panic(started.error());
  return kit::StopOnOutOfMemory([&] { return Run(argc, argv); });
}
