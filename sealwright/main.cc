// sealwright: prints a self-signed certificate for the RSA private key in a
// key file, naming the given common name as subject and issuer.
#include <unistd.h>

#include <string>

#include "common/crypto_memory.h"
#include "common/fatal.h"
#include "common/file.h"
#include "common/flags.h"
#include "common/out_of_memory.h"
#include "common/output.h"
#include "common/pem.h"
#include "common/secret.h"
#include "common/secure_random.h"
#include "common/wipe.h"
#include "sealwright/certificate.h"
#include "sealwright/clock.h"
#include "sealwright/rsa_private_key.h"
#include "sealwright/serial_number.h"

namespace {

// A key file is a few kilobytes; the cap only keeps a wrong path such as a
// device from filling memory.
constexpr std::size_t kMaxKeyFileBytes = std::size_t{16} << 20;

constexpr std::string_view kKeyLabel = "RSA PRIVATE KEY";

// Reads the key file and returns the signed certificate. Every copy of the
// key is wiped before this returns, however it returns, so the caller may
// stop at once on an error.
kit::Result<std::string> CertifyKeyFile(const std::string& rsaPrivateKey,
                                        const sealwright::CertificateTemplate& certTemplate) {
  auto pemBytes = kit::ReadWholeFile(rsaPrivateKey, kMaxKeyFileBytes);
  if (!pemBytes) return kit::Fail(pemBytes.error());
  kit::WipeOnExit wipe_file(*pemBytes);

  auto block = kit::FindPemBlock(*pemBytes);
  if (!block || block->label != kKeyLabel) {
    return kit::Fail("expected input bytes to be PEM encoded RSA PRIVATE KEY");
  }
  auto key = sealwright::ParseRsaPrivateKey(block->bytes);
  if (!key) return kit::Fail(key.error());
  return sealwright::BuildCertificate(certTemplate, *key);
}

int Run(int argc, char** argv) {
  kit::FlagSet flags(argc > 0 ? argv[0] : "");
  flags.Define("key", "", "path to private key");
  flags.Define("commonName", "", "Common name for certificate Issuer and Subject");
  flags.ParseOrExit(argc, argv);
  const std::string& rsaPrivateKey = flags.Value("key");
  const std::string& commonName = flags.Value("commonName");
  if (commonName.empty() || rsaPrivateKey.empty()) kit::Panic("must supply -key and -commonName");

  kit::KernelEntropy entropy;
  kit::SecureRandom random(entropy);
  auto serial = sealwright::DrawSerial(random);
  if (!serial) kit::Panic(serial.error());
  sealwright::KernelClock clock;
  auto certTemplate = sealwright::MakeTemplate(*serial, clock, commonName);

  auto cert = CertifyKeyFile(rsaPrivateKey, certTemplate);
  // Signing leaves pieces of the key's numbers on the stack below us.
  kit::ScrubStackAndRegisters();
  if (!cert) {
    if (kit::CryptoMemoryRefused()) kit::Panic(kit::kOutOfMemory);
    kit::Panic(cert.error());
  }

  // An install script saves this text as the certificate; a lost write must
  // not look like success.
  kit::FdWriter stdout_writer(STDOUT_FILENO, "/dev/stdout");
  kit::BufferedWriter out(stdout_writer, 8192);
  kit::Status written = kit::WritePem(out, "CERTIFICATE", *cert);
  if (written) written = out.Flush();
  if (!written) kit::Panic(written.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kit::InstallBrokenPipeRule();
  // Before anything else: OpenSSL takes the wiping allocator only before its
  // first allocation.
  if (auto wiping = kit::InstallWipingCryptoAllocator(); !wiping) kit::Panic(wiping.error());
  return kit::StopOnOutOfMemory([&] { return Run(argc, argv); });
}
