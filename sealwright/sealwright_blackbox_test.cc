// SPDX-License-Identifier: Apache-2.0
// Runs the built sealwright as an operator would, and hands what it prints
// to the programs that use such certificates.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "common/der.h"
#include "common/pem.h"
#include "common/testing/core_dump.h"
#include "common/testing/hex.h"
#include "common/testing/kernel_core.h"
#include "common/testing/limit_sweep.h"
#include "common/testing/rsa_keys.h"
#include "common/testing/run_program.h"
#include "common/testing/sanitizers.h"
#include "common/testing/temp_dir.h"
#include "sealwright/testing/x509.h"

namespace sealwright {
namespace {

using kit::testing::BinPath;
using kit::testing::Certificate;
using kit::testing::DerOf;
using kit::testing::ExpectCertificate;
using kit::testing::FromHex;
using kit::testing::Hex;
using kit::testing::ModulusOf;
using kit::testing::ParseCertificate;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::RunResult;
using kit::testing::SecondsOf;
using kit::testing::SerialOf;
using kit::testing::TempDir;
using kit::testing::TimeText;

constexpr const char* kOpenssl = "/usr/bin/openssl";
constexpr const char* kXmlsec = "/usr/bin/xmlsec1";
// Used by the cases below where the file yields no block with the RSA PRIVATE KEY label, whether
// it has no readable block or one with another label.
constexpr std::string_view kNoKeyBlock = "expected input bytes to be PEM encoded RSA PRIVATE KEY";

// Takes the arguments by value, since the program's path is put in front of them as argv[0].
RunResult Seal(std::vector<std::string> args, const RunOptions& options = {}) {
  args.insert(args.begin(), BinPath("sealwright"));
  return RunProgram(args, options);
}

// For helper programs whose success a test depends on. A failure is recorded but the result still
// comes back, so the caller carries on with whatever was printed.
RunResult MustRun(const std::vector<std::string>& argv, const RunOptions& options = {}) {
  RunResult run = RunProgram(argv, options);
  EXPECT_EQ(run.exit_code, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << run.err;
  return run;
}

// A fatal stop means exit code 2, nothing on standard output and a panic line on standard error.
// The blank line is part of the match, so a message with extra words at its end fails; what
// follows the blank line is not compared.
void ExpectPanic(const RunResult& run, std::string_view message) {
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("panic: " + std::string(message) + "\n\n")) << run.err;
}

class SealwrightTest : public ::testing::Test {
 protected:
  // One real key for the whole suite: making a 2048-bit key takes a while.
  static void SetUpTestSuite() {
    // Held by pointer so that the directory is made when the suite starts and removed when it
    // ends, not during static initialization.
    dir_ = new TempDir();
    key_path_ = dir_->Join("key.pem");
    // The -traditional option asks for the PKCS #1 form under the RSA PRIVATE KEY label. Without
    // it openssl 3 writes PKCS #8, which sealwright refuses.
    MustRun({kOpenssl, "genrsa", "-traditional", "-out", key_path_, "2048"});
    key_pem_ = kit::testing::ReadFileOrThrow(key_path_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    // Cleared so that no dangling pointer remains; a repeated run of the suite makes a new
    // directory in SetUpTestSuite.
    dir_ = nullptr;
  }

  // Loops write the same name again for each case, so a file's content lasts only until the next
  // case. Mode 0600 gives access to the owner alone.
  static std::string Write(std::string_view name, std::string_view content) {
    return dir_->WriteFile(name, content, 0600);
  }

  // Runs openssl on the suite's key and returns what it printed.
  static std::string OpensslOutput(std::vector<std::string> args) {
    args.insert(args.begin(), kOpenssl);
    return MustRun(args).out;
  }

  // The suite key's modulus in lower-case hex, as openssl reads the key.
  static std::string KeyModulusHex() {
    std::string text = OpensslOutput({"rsa", "-in", key_path_, "-noout", "-modulus"});
    EXPECT_TRUE(text.starts_with("Modulus=")) << text;
    std::string hex;
    // Skips the 8 characters of the prefix. Lower case makes the result comparable with Hex, and
    // the line feed openssl prints at the end is dropped. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char c : text.substr(8)) {
      if (c != '\n') hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return hex;
  }

  // Shared by all tests of the suite. They add files beside key.pem but must leave key.pem itself
  // unchanged, since the tests may run in any order.
  static TempDir* dir_;
  static std::string key_path_;
  static std::string key_pem_;
};

TempDir* SealwrightTest::dir_ = nullptr;
std::string SealwrightTest::key_path_;
std::string SealwrightTest::key_pem_;

TEST_F(SealwrightTest, RefusesToRunWithoutBothOptions) {
  // An option given an empty value counts as one not given, whether the value is attached as in
  // -key= or comes as an empty argument. In the fourth case -commonName is therefore read as an
  // option and not as the path.
  const std::vector<std::string> cases[] = {
      {},
      {"-key", key_path_},
      {"-commonName", "Signer"},
      {"-key=", "-commonName", "Signer"},
      {"-key", key_path_, "--commonName="},
      {"-key", key_path_, "-commonName", ""},
      // Option reading stops at the first word, so nothing is seen.
      {"run", "-key", key_path_, "-commonName", "Signer"},
      {"--", "-key", key_path_, "-commonName", "Signer"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ExpectPanic(Seal(args), "must supply -key and -commonName");
  }
}

TEST_F(SealwrightTest, HelpAndOptionErrorsFollowTheParserRules) {
  std::string usage = "Usage of " + BinPath("sealwright") +
                      ":\n"
                      "  -commonName string\n"
                      "    \tCommon name for certificate Issuer and Subject\n"
                      "  -key string\n"
                      "    \tpath to private key\n";
  // Each case holds the arguments, the exit code and the line expected before the usage text.
  // Asking for help ends with code 0 even after both options were given properly, and makes no
  // certificate. Errors name the option with a single dash, however many were typed: --commonName
  // is reported as -commonName.
  const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
      {{"-h"}, 0, ""},
      {{"--help=yes", "-key", key_path_}, 0, ""},
      {{"-key", key_path_, "-commonName", "Signer", "-h"}, 0, ""},
      {{"-keys", key_path_}, 2, "flag provided but not defined: -keys\n"},
      {{"--commonName"}, 2, "flag needs an argument: -commonName\n"},
      {{"---key", key_path_}, 2, "bad flag syntax: ---key\n"},
  };
  for (const auto& [args, code, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult run = Seal(args);
    EXPECT_EQ(run.exit_code, code);
    EXPECT_EQ(run.out, "");
    // Compared whole, so help and errors both go to standard error and nothing else is printed
    // there.
    EXPECT_EQ(run.err, message + usage);
  }
}

TEST_F(SealwrightTest, MakesACertificateThatOpenSslReadsAndVerifies) {
  RunResult run = Seal({"-commonName", "Signer", "-key", key_path_});
  // The same output is used in two forms: the DER bytes for libcrypto and the byte checks below,
  // and the printed PEM for the openssl program.
  std::string der = ExpectCertificate(run);
  std::string cert_path = Write("cert.pem", run.out);

  // Names in RFC 2253's fixed form: the default layout differs between
  // releases of openssl ("CN = Signer" against "CN=Signer").
  EXPECT_EQ(OpensslOutput({"x509", "-in", cert_path, "-noout", "-issuer", "-subject", "-nameopt", "RFC2253"}),
            "issuer=CN=Signer\nsubject=CN=Signer\n");

  // The other fields as libcrypto reads them.
  Certificate cert = ParseCertificate(der);
  ASSERT_TRUE(cert);
  EXPECT_EQ(X509_get_version(cert.get()), X509_VERSION_3);
  EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_sha256WithRSAEncryption);
  EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(cert.get())), 2048);
  // An exact match, so an additional usage bit fails too. The three bits are 80, 20 and 04 in hex,
  // which add up to the a4 in the extension bytes further down.
  EXPECT_EQ(X509_get_key_usage(cert.get()),
            static_cast<uint32_t>(KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT | KU_KEY_CERT_SIGN));
  uint32_t flags = X509_get_extension_flags(cert.get());
  // Basic constraints must be present yet not mark a CA. The extension's value is the empty
  // sequence 30 00, where the absent cA field means false.
  EXPECT_TRUE(flags & EXFLAG_BCONS);
  EXPECT_FALSE(flags & EXFLAG_CA);
  for (int nid : {NID_key_usage, NID_basic_constraints}) {
    // Starting from -1 searches from the first extension; a negative result means there is none,
    // which must stop the test before the index is used.
    int at = X509_get_ext_by_NID(cert.get(), nid, -1);
    ASSERT_GE(at, 0) << OBJ_nid2sn(nid);
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(cert.get(), at)), 1) << OBJ_nid2sn(nid);
  }
  EXPECT_EQ(X509_get_ext_count(cert.get()), 2);  // and so no key identifiers

  // The certificate is its own trust anchor; -check_ss_sig makes openssl
  // check the signature of a self-signed certificate too.
  RunResult verify = RunProgram({kOpenssl, "verify", "-x509_strict", "-check_ss_sig", "-CAfile", cert_path, cert_path});
  EXPECT_EQ(verify.exit_code, 0) << verify.err;
  EXPECT_EQ(verify.out, cert_path + ": OK\n");

  // Both commands print the modulus in the same layout, so the texts can be compared directly: the
  // certificate carries the public half of the key that was given.
  EXPECT_EQ(OpensslOutput({"x509", "-in", cert_path, "-noout", "-modulus"}),
            OpensslOutput({"rsa", "-in", key_path_, "-noout", "-modulus"}));

  // The extensions field closes the tbsCertificate.
  std::string extensions =
      FromHex("a3 20 30 1e 30 0e 06 03 55 1d 0f 01 01 ff 04 04 03 02 02 a4 30 0c 06 03 55 1d 13 01 01 ff 04 02 30 00");
  // The algorithm is 30 0d, an 11-byte OID element and a 2-byte NULL. The BIT STRING header is 03
  // 82 01 01 and the count of unused bits, 00. A 2048-bit key signs in 256 bytes, so 276 bytes
  // follow the tbsCertificate.
  std::size_t signature_tail = 15 + 5 + 256;  // algorithm, BIT STRING header, signature
  ASSERT_GT(der.size(), signature_tail + extensions.size());
  // The extensions take 34 bytes, so the slice starts 310 bytes before the end. Comparing raw
  // bytes fixes the order of the two extensions and their exact encoding, which the parsed checks
  // above do not.
  EXPECT_EQ(Hex(der.substr(der.size() - signature_tail - extensions.size(), extensions.size())), Hex(extensions));
}

TEST_F(SealwrightTest, ValidityIsTheSameSpanInUtcWhateverTheTimeZone) {
  // Zones ahead of and behind UTC, one with an offset that is not a whole hour, and one written as
  // a rule with daylight saving. Local time leaking into either date would shift it by that
  // offset.
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Adak", "EST+5EDT", "Asia/Kathmandu"}) {
    SCOPED_TRACE(zone);
    RunOptions options;
    options.env["TZ"] = zone;
    // time() reads a coarse clock that may lag the one sealwright reads.
    auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    // Read before and after the run, so the moment sealwright took its time from must lie between
    // the two, however slow the run is.
    time_t before = now();
    std::string der = ExpectCertificate(Seal({"-key", key_path_, "-commonName", "Signer"}, options));
    time_t after = now();
    Certificate cert = ParseCertificate(der);
    ASSERT_TRUE(cert);
    time_t not_before = SecondsOf(X509_get0_notBefore(cert.get()));
    time_t not_after = SecondsOf(X509_get0_notAfter(cert.get()));
    // Five years of 365 days are 157680000 seconds; the other 300 come from notBefore being set
    // five minutes before the present. Leap days are not added, so the end date falls a day or two
    // short of the fifth anniversary.
    EXPECT_EQ(not_after - not_before, 157680300);
    EXPECT_GE(not_before, before - 300);
    EXPECT_LE(not_before, after - 300);
    // Both are UTCTime until 2045 and end in Z.
    for (const ASN1_TIME* t : {X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get())}) {
      EXPECT_EQ(ASN1_STRING_type(t), V_ASN1_UTCTIME);
      std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)),
                            static_cast<std::size_t>(ASN1_STRING_length(t)));
      // Two digits each for year, month, day, hour, minute and second, then the Z: 6 * 2 + 1 = 13.
      EXPECT_EQ(text.size(), 13u);
      EXPECT_TRUE(text.ends_with("Z")) << text;
    }
  }
}

TEST_F(SealwrightTest, EachRunDrawsANewSerialForTheSameNameAndKey) {
  Certificate first = ParseCertificate(ExpectCertificate(Seal({"-key", key_path_, "-commonName", "Signer"})));
  Certificate second = ParseCertificate(ExpectCertificate(Seal({"-key", key_path_, "-commonName", "Signer"})));
  ASSERT_TRUE(first && second);
  // The serial is the part that must differ between two runs; the names and the modulus below must
  // not.
  EXPECT_NE(SerialOf(first.get()), SerialOf(second.get()));
  for (X509* cert : {first.get(), second.get()}) {
    std::string serial = SerialOf(cert);
    // A non-negative INTEGER of at most eight content bytes.
    ASSERT_GE(serial.size(), 3u);
    EXPECT_LE(serial.size(), 10u);
    EXPECT_EQ(serial[0] & 0x80, 0) << Hex(serial);
  }
  // The names are compared as DER, so a change of string type would show even where the text is
  // the same.
  EXPECT_EQ(DerOf(X509_get_subject_name(first.get())), DerOf(X509_get_subject_name(second.get())));
  EXPECT_EQ(DerOf(X509_get_issuer_name(first.get())), DerOf(X509_get_subject_name(first.get())));
  EXPECT_EQ(ModulusOf(first.get()), ModulusOf(second.get()));
}

// The form of the expected message picks the check: empty wants a certificate, one ending in a
// colon and a space is matched as a prefix, and anything else must be the full message.
struct KeyFileCase {
  const char* name;
  std::string content;
  std::string panic;  // empty: a certificate is expected
};

TEST_F(SealwrightTest, KeyFilesOfEveryShapeEndInACertificateOrTheRightStop) {
  // These inputs all derive from the suite key, apart from the EC key, so a refusal comes from the
  // packaging and not from the key's numbers.
  std::string der = OpensslOutput({"rsa", "-in", key_path_, "-outform", "DER", "-traditional"});
  std::string pkcs8 = OpensslOutput({"pkey", "-in", key_path_});
  std::string pkcs8_der = kit::FindPemBlock(pkcs8)->bytes;
  std::string ec = OpensslOutput({"ecparam", "-genkey", "-noout", "-name", "prime256v1"});
  std::string ec_der = kit::FindPemBlock(ec)->bytes;
  // The traditional encrypted form keeps the RSA PRIVATE KEY label and puts the encryption details
  // in header lines. The block is thus accepted by its label, and the DER reader then meets
  // ciphertext.
  std::string encrypted =
      OpensslOutput({"rsa", "-in", key_path_, "-traditional", "-aes128", "-passout", "pass:secret"});
  std::string self_cert = Seal({"-key", key_path_, "-commonName", "Signer"}).out;

  std::string crlf;
  for (char c : key_pem_) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string trailing_blanks;
  for (char c : key_pem_) trailing_blanks += c == '\n' ? std::string(" \t \n") : std::string(1, c);
  std::string with_headers = key_pem_;
  // Goes in right after the begin line. The empty line at the end separates the headers from the
  // base64 body.
  with_headers.insert(with_headers.find('\n') + 1, "Comment: made for the test\nOwner: ops\n\n");
  std::string broken_body = key_pem_;
  // Replaces the fifth character of the first body line; the asterisk is not in the base64
  // alphabet, so this block cannot be decoded.
  broken_body[broken_body.find('\n') + 5] = '*';

  // The groups are files that work, files without a usable block, and blocks with the right label
  // but wrong bytes. A block that cannot be decoded is passed over and the search goes on, while a
  // readable one of another type, such as a certificate, ends it although the key follows. The
  // absurd length claims 2147483647 bytes where three follow.
  const KeyFileCase cases[] = {
      {"the key as openssl writes it", key_pem_, ""},
      {"explanations around the key", "Signing key for Tessary\n\n" + key_pem_ + "\nDo not share.\n", ""},
      {"carriage returns before every line feed", crlf, ""},
      {"blanks and tabs at every line end", trailing_blanks, ""},
      {"header lines, ignored", with_headers, ""},
      {"a broken block before the key", broken_body + key_pem_, ""},

      {"an indented begin line", " " + key_pem_, std::string(kNoKeyBlock)},
      {"a PKCS #8 key", pkcs8, std::string(kNoKeyBlock)},
      {"an EC key", ec, std::string(kNoKeyBlock)},
      {"a certificate before the key", self_cert + key_pem_, std::string(kNoKeyBlock)},
      {"the key as raw DER", der, std::string(kNoKeyBlock)},
      {"an empty file", "", std::string(kNoKeyBlock)},
      {"only a broken block", broken_body, std::string(kNoKeyBlock)},

      {"an encrypted key", encrypted, "RSA private key: "},
      {"a byte after the key", kit::testing::PemText("RSA PRIVATE KEY", der + '\0'),
       "RSA private key: trailing data after the key"},
      {"PKCS #8 bytes under the RSA label", kit::testing::PemText("RSA PRIVATE KEY", pkcs8_der),
       "RSA private key: the bytes are a PKCS #8 private key, not a PKCS #1 RSA private key"},
      {"EC bytes under the RSA label", kit::testing::PemText("RSA PRIVATE KEY", ec_der),
       "RSA private key: the bytes are an EC private key, not a PKCS #1 RSA private key"},
      {"an absurd length", kit::testing::PemText("RSA PRIVATE KEY", FromHex("30 84 7f ff ff ff 02 01 00")),
       "RSA private key: DER: truncated element (reading the key)"},
  };
  for (const KeyFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write("case.pem", c.content);
    RunResult run = Seal({"-key", path, "-commonName", "Signer"});
    if (c.panic.empty()) {
      Certificate cert = ParseCertificate(ExpectCertificate(run));
      ASSERT_TRUE(cert);
      // The modulus must be that of the suite key as openssl reads it, so a certificate made from
      // misread key bytes does not pass.
      EXPECT_EQ(Hex(ModulusOf(cert.get())), KeyModulusHex());
    } else if (c.panic.ends_with(": ")) {
      // The reader's complaint depends on the random ciphertext.
      EXPECT_EQ(run.exit_code, 2);
      // This branch repeats the checks of ExpectPanic without the ending, because the rest of the
      // line cannot be foretold.
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.err.starts_with("panic: " + c.panic)) << run.err;
    } else {
      ExpectPanic(run, c.panic);
    }
  }
}

TEST_F(SealwrightTest, FileSystemErrorsNameTheOperationAndThePath) {
  std::string missing = dir_->Join("missing.pem");
  ExpectPanic(Seal({"-key", missing, "-commonName", "Signer"}), "open " + missing + ": No such file or directory");
  // A directory can be opened for reading on Linux and fails at the first read, so the message
  // names the read and not the open.
  ExpectPanic(Seal({"-key", dir_->path(), "-commonName", "Signer"}), "read " + dir_->path() + ": Is a directory");
  // A wrong path to a device or a huge file stops at a bound instead of
  // filling memory.
  std::string huge = dir_->Join("huge.pem");
  // Extends the file to 17 MiB, or 17825792 bytes, just over the bound of 16777216. The key stays
  // intact at the start and the rest reads as zeros, so the size alone causes the refusal.
  ASSERT_EQ(truncate(Write("huge.pem", key_pem_).c_str(), 17 << 20), 0);
  // The device has no end to reach, so the count of bytes read has to stop the reading.
  for (const std::string& path : {huge, std::string("/dev/zero")}) {
    ExpectPanic(Seal({"-key", path, "-commonName", "Signer"}), "read " + path + ": file is larger than 16777216 bytes");
  }
  // A relative path is taken from the working directory.
  RunOptions in_dir;
  // The suite key is named key.pem in this directory, so the bare name reaches it only if the path
  // is resolved from here.
  in_dir.cwd = dir_->path();
  ExpectCertificate(Seal({"-key", "key.pem", "-commonName", "Signer"}, in_dir));
}

TEST_F(SealwrightTest, KeysOfOtherSizesAndShapes) {
  kit::testing::TestKey two = kit::testing::GenerateTestKey(512);
  std::vector<std::string> wrong_crt = kit::testing::KeyFields(two);
  // In the PKCS #1 order, fields 6, 7 and 8 are the two CRT exponents and the coefficient. All
  // three become 1, which is wrong for this key, and a valid certificate is still expected because
  // signing recomputes these values from the primes.
  wrong_crt[6] = wrong_crt[7] = wrong_crt[8] = kit::testing::DerSmallInteger(1);
  // The last two cases are read as keys and fail at signing: one has too short a modulus, and the
  // other gives a signature that the check against the public half rejects. Nothing may be printed
  // for either, so that check comes before the output.
  const std::pair<std::string, std::string> cases[] = {
      {kit::testing::EncodeKey(two), ""},
      {kit::testing::DerElement(kit::der::kSequence, wrong_crt), ""},
      {kit::testing::EncodeKey(kit::testing::GenerateTestKey(1024, 3)), ""},
      // A private exponent of d + phi(n), one bit longer than the modulus.
      {kit::testing::EncodeKey(kit::testing::GenerateKeyWithDPlusPhi(1024)), ""},
      {kit::testing::EncodeKey(kit::testing::GenerateTestKey(488)),
       "RSA signature: message too long for RSA key size (a modulus of 61 bytes, at least 62 needed)"},
      {kit::testing::EncodeKey(kit::testing::GenerateSquareModulusKey(512)),
       "RSA signature check: the signature does not verify with the key's public half"},
  };
  for (const auto& [der, panic] : cases) {
    std::string path = Write("shape.pem", kit::testing::PemText("RSA PRIVATE KEY", der));
    RunResult run = Seal({"-key", path, "-commonName", "Signer"});
    if (!panic.empty()) {
      ExpectPanic(run, panic);
      continue;
    }
    ExpectCertificate(run);
    std::string cert_path = Write("shape-cert.pem", run.out);
    // Trusts the certificate itself and has openssl check its signature, which shows that the
    // small, three-prime and long-exponent keys sign correctly too.
    RunResult verify = RunProgram({kOpenssl, "verify", "-check_ss_sig", "-CAfile", cert_path, cert_path});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  }
}

TEST_F(SealwrightTest, PrimewrightKeysAreAccepted) {
  std::string primewright = BinPath("primewright");
  struct stat st;
  // The other program may be left out of a build; the test is then skipped and not failed.
  if (stat(primewright.c_str(), &st) != 0) GTEST_SKIP() << "primewright is not built";
  RunResult key = MustRun({primewright});
  std::string path = Write("primewright.pem", key.out);
  ExpectCertificate(Seal({"-key", path, "-commonName", "Signer"}));
}

TEST_F(SealwrightTest, CommonNamesAreWrittenWholeUnderTheStringRule) {
  std::string long_name(200, 'n');
  // The common name's tag is 13, PrintableString, when its characters allow it, else 0c,
  // UTF8String: the underscore and the letter outside ASCII both force the latter. The long name
  // is not cut to the 64 characters RFC 5280 allows. Its 200 bytes are c8 in hex, and the lengths
  // around it grow to 208, 211 and 214: d0, d3 and d6.
  const std::pair<std::string, std::string> cases[] = {
      {"Signer", "30 11 31 0f 30 0d 06 03 55 04 03 13 06 53 69 67 6e 65 72"},
      {"signer_1", "30 13 31 11 30 0f 06 03 55 04 03 0c 08 73 69 67 6e 65 72 5f 31"},
      {"Zoë", "30 0f 31 0d 30 0b 06 03 55 04 03 0c 04 5a 6f c3 ab"},
      {long_name, "30 81 d6 31 81 d3 30 81 d0 06 03 55 04 03 13 81 c8" + Hex(long_name)},
  };
  for (const auto& [name, hex] : cases) {
    Certificate cert = ParseCertificate(ExpectCertificate(Seal({"-key", key_path_, "-commonName", name})));
    ASSERT_TRUE(cert) << name;
    // Passing the expected text through FromHex and Hex evens out its spacing, since the long
    // name's digits are appended without blanks.
    EXPECT_EQ(Hex(DerOf(X509_get_subject_name(cert.get()))), Hex(FromHex(hex))) << name;
    EXPECT_EQ(DerOf(X509_get_issuer_name(cert.get())), DerOf(X509_get_subject_name(cert.get())));
  }
  // The byte e9 opens a three-byte sequence in UTF-8 and nothing follows it, so the name is
  // refused before a certificate is made.
  ExpectPanic(Seal({"-key", key_path_, "-commonName", "caf\xe9"}), "certificate name: common name is not valid UTF-8");
}

// A full device, and a file-size limit met at the first byte or inside the
// certificate, fail the write: never SIGXFSZ, which would end the run with
// a core taken while the key's traces may still be in memory.
TEST_F(SealwrightTest, AFailedWriteIsAFatalStop) {
  kit::testing::ExpectEveryFailedWriteIsAFatalStop({BinPath("sealwright"), "-key", key_path_, "-commonName", "Signer"},
                                                   *dir_);
}

// The stack is wiped once the key has been used; a small stack limit must
// not turn that into a fault with the key in memory.
TEST_F(SealwrightTest, ASmallStackStillGivesACertificate) {
  for (long kib : {100, 48}) {
    SCOPED_TRACE(kib);
    RunResult run =
        kit::testing::RunUnderLimit("-s", kib, {BinPath("sealwright"), "-key", key_path_, "-commonName", "Signer"});
    EXPECT_EQ(run.term_signal, 0);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("-----BEGIN CERTIFICATE-----\n")) << run.out;
  }
}

// Near the least address space it can run in, a run either prints the
// certificate or stops with a panic; none ends by a signal, whose core
// would hold the key.
TEST_F(SealwrightTest, EveryAddressSpaceLimitGivesACertificateOrAFatalStop) {
  if (kit::testing::kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than any cap leaves";
  auto runs = kit::testing::SweepAddressSpaceLimit({BinPath("sealwright"), "-key", key_path_, "-commonName", "Signer"},
                                                   {}, 1024, 64, 4);
  int certificates = 0;
  for (const auto& [kib, run] : runs) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    EXPECT_EQ(run.term_signal, 0) << run.err;
    if (run.exit_code == 0) {
      ++certificates;
      EXPECT_TRUE(run.out.starts_with("-----BEGIN CERTIFICATE-----\n")) << run.out;
    } else {
      // The dynamic loader's own refusal (127) comes before any work.
      EXPECT_TRUE(run.exit_code == 2 || run.exit_code == 127) << run.exit_code << ": " << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_GT(certificates, 0);
}

// Runs sealwright with the stand-in clock and allocator loaded, set by
// `env`; skips the test where the build has no such library.
RunResult SealWithFaults(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env) {
#ifdef KIT_FAULT_INJECTION
  RunOptions options;
  options.env = std::move(env);
  // The dynamic linker loads this library ahead of the others, so its functions are found before
  // those of the C library. The remaining variables tell it what to fake.
  options.env["LD_PRELOAD"] = KIT_FAULT_INJECTION;
  return Seal(std::move(args), options);
#else
  (void)args;
  (void)env;
  // Tests ask HaveFaultInjection first and skip themselves. Reaching this point means one did not,
  // and it fails rather than pass without having tested anything.
  ADD_FAILURE() << "no fault injection library in this build";
  return {};
#endif
}

// Lets the tests compile in both kinds of build and show up as skipped, instead of vanishing
// behind the preprocessor.
bool HaveFaultInjection() {
#ifdef KIT_FAULT_INJECTION
  return true;
#else
  return false;
#endif
}

TEST_F(SealwrightTest, DatesTheCertificateFromTheKernelClockInEveryYearUpTo9999) {
  if (!HaveFaultInjection()) GTEST_SKIP() << "the sanitizers' runtime leaves no room for a stand-in clock";
  struct Case {
    const char* reading;  // seconds since 1970, as the kernel's clock gives them
    std::string not_before, not_after;
  };
  // The first reading shows the arithmetic: the half second is dropped, five minutes off 07:08:09
  // give 07:03:09, and 1825 days on is 2029-05-05, since 2028 has a leap day. Years from 2050 on
  // need GeneralizedTime with its four-digit year. The year 2300 has no leap day but 2304 does, so
  // the last case ends on 2304-12-31.
  const Case cases[] = {
      {"1714979289.5", "UTCTime 240506070309Z", "UTCTime 290505070809Z"},  // 2024-05-06 07:08:09.5
      // 2262-04-12 00:00:00.999999999, the day after a 64-bit count of
      // nanoseconds runs out.
      {"9223372800.999999999", "GeneralizedTime 22620411235500Z", "GeneralizedTime 22670411000000Z"},
      {"10413792000", "GeneralizedTime 22991231235500Z", "GeneralizedTime 23041231000000Z"},  // 2300-01-01
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    RunResult run = SealWithFaults({"-key", key_path_, "-commonName", "Signer"}, {{"KIT_FAKE_REALTIME", c.reading}});
    Certificate cert = ParseCertificate(ExpectCertificate(run));
    ASSERT_TRUE(cert);
    EXPECT_EQ(TimeText(X509_get0_notBefore(cert.get())), c.not_before);
    EXPECT_EQ(TimeText(X509_get0_notAfter(cert.get())), c.not_after);
  }
  // 9999-12-31 23:54:59: notAfter lies in the year 10004.
  ExpectPanic(SealWithFaults({"-key", key_path_, "-commonName", "Signer"}, {{"KIT_FAKE_REALTIME", "253402300499"}}),
              "cannot represent time in the year 10004 as a certificate time (years 0 to 9999 only)");
}

// A process that cannot be made non-dumpable does not go on to read the key.
TEST_F(SealwrightTest, ARefusalToBeNonDumpableIsAFatalStop) {
  if (!HaveFaultInjection()) GTEST_SKIP() << "the sanitizers' runtime must come first in a program";
  ExpectPanic(SealWithFaults({"-key", key_path_, "-commonName", "Signer"}, {{"KIT_FAIL_PRCTL", std::to_string(EPERM)}}),
              "prctl PR_SET_DUMPABLE: Operation not permitted");
}

TEST_F(SealwrightTest, RunningOutOfMemoryAnywhereIsAFatalStop) {
  if (!HaveFaultInjection()) GTEST_SKIP() << "the sanitizers' runtime keeps its own allocator";
  // Running short of memory while reading the key file is reported as a failed read of that path,
  // unlike a shortage elsewhere.
  std::string read_failure = "read " + key_path_ + ": Cannot allocate memory";
  // Allocations of eight sizes at a time fail, from the smallest up past
  // those of the key file, so that each place that allocates meets a
  // refusal in some run; then all of them up to 64 KiB. The C++ runtime's
  // reserve for exceptions, some 70 KiB, is spared, as a real shortage
  // would find it.
  std::vector<std::pair<int, int>> ranges = {{1, 65536}};
  // Starts run from 1 to 2193 and each range excludes its upper end, so the ranges meet without
  // gap or overlap: 1 to 8, 9 to 16 and so on up to 2200.
  for (int from = 1; from < 2200; from += 8) ranges.emplace_back(from, from + 8);
  int stops = 0;
  for (const auto& [from, below] : ranges) {
    SCOPED_TRACE(from);
    RunResult run = SealWithFaults(
        {"-key", key_path_, "-commonName", "Signer"},
        {{"KIT_FAIL_MALLOC_FROM", std::to_string(from)}, {"KIT_FAIL_MALLOC_BELOW", std::to_string(below)}});
    // No allocation of a fatal size may have occurred in this range. The run must then give a
    // proper certificate, so a refusal that was met cannot pass unnoticed as success with damaged
    // output.
    if (run.exit_code == 0) {
      ExpectCertificate(run);
      continue;
    }
    ++stops;
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("panic: out of memory\n\n") ||
                run.err.starts_with("panic: " + read_failure + "\n\n"))
        << run.err;
  }
  EXPECT_GT(stops, 0);

  // The key file's bytes, and a common name too long to copy.
  std::string padded = Write("padded.pem", std::string(100000, '#') + "\n" + key_pem_);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-key", padded, "-commonName", "Signer"}, "read " + padded + ": Cannot allocate memory"},
      {{"-key", key_path_, "-commonName", std::string(100000, 'n')}, "out of memory"},
  };
  for (const auto& [args, message] : cases) {
    ExpectPanic(SealWithFaults(args, {{"KIT_FAIL_MALLOC_FROM", "65536"}, {"KIT_FAIL_MALLOC_BELOW", "1000000"}}),
                message);
  }
}

// Runs sealwright to its exit under gdb and looks for the key in what it
// leaves in memory.
void ExpectNoKeyLeftInMemory(const std::string& key_pem, const std::vector<std::string>& args, int exit_status) {
  // The skip returns from this helper alone, so callers do nothing after calling it.
  if (!kit::testing::kProgramsCanBeDumped) GTEST_SKIP() << "a sanitized program's memory is too large to dump";
  TempDir dir;
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), BinPath("sealwright"));
  kit::testing::CoreAtExit dump = kit::testing::RunToExitAndDump(argv, dir.Join("out"), dir);
  // Shows that the program ended where the caller meant it to. A run that stopped before reading
  // the key would hold no secrets and prove nothing.
  ASSERT_EQ(dump.exit_status, exit_status) << dump.log;
  ASSERT_FALSE(dump.core.empty()) << dump.log;
  // The search itself works: the key file's path is in memory (argv).
  ASSERT_NE(dump.core.find(args[1]), std::string::npos);
  std::vector<kit::testing::Secret> secrets = kit::testing::RsaKeyFileSecrets(key_pem);
  // Compared with an empty list, not just tested for emptiness, so a failure prints which pieces
  // were found.
  EXPECT_EQ(kit::testing::SecretsFoundIn(dump.core, secrets), std::vector<std::string>{});
}

// With core dumps allowed, a signal from outside that dumps core (SIGQUIT)
// or one a bug would raise (SIGSEGV) leaves no core at any moment of the
// run, though the key file's bytes and the key are in memory at most of
// them.
TEST_F(SealwrightTest, LeavesNoCoreWhateverSignalEndsIt) {
  // Its runtime catches SIGSEGV to print a report, which a signal from
  // outside can leave waiting for a lock for ever, and it turns core dumps
  // off by itself.
  if (kit::testing::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's runtime handles SIGSEGV and cores itself";
  TempDir dir;
  for (int sig : {SIGQUIT, SIGSEGV}) {
    if (std::string why = kit::testing::WhyNoCoreIsWritten(dir.path(), sig); !why.empty()) GTEST_SKIP() << why;
  }
  const std::vector<std::string> argv = {BinPath("sealwright"), "-key", key_path_, "-commonName", "Signer"};
  int killed = 0;
  for (int sig : {SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(sig);
    for (const auto& run : kit::testing::KillAtRandomMoments(argv, dir.path(), sig, 40)) {
      killed += run.killed;
      EXPECT_FALSE(run.core_dumped);
      EXPECT_EQ(run.files_left, std::vector<std::string>{});
    }
  }
  EXPECT_GE(killed, 10) << "too few runs were still going when the signal came";
}

TEST_F(SealwrightTest, LeavesNoPieceOfTheKeyInMemoryAtItsExit) {
  SCOPED_TRACE("a certificate made");
  // Exit status 0 means the key was read, used to sign and no longer needed, so this covers the
  // ordinary way out.
  ExpectNoKeyLeftInMemory(key_pem_, {"-key", key_path_, "-commonName", "Signer"}, 0);
}

TEST_F(SealwrightTest, LeavesNoPieceOfTheKeyInMemoryAtAFatalStopAfterReadingIt) {
  // The name is refused when the certificate is built, after the key was
  // read and checked.
  ExpectNoKeyLeftInMemory(key_pem_, {"-key", key_path_, "-commonName", "caf\xe9"}, 2);
}

// A SAML response in the shape an identity provider signs: an enveloped
// signature over the whole response, referenced by its ID.
constexpr std::string_view kSamlTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<samlp:Response xmlns:samlp="urn:oasis:names:tc:SAML:2.0:protocol" xmlns:saml="urn:oasis:names:tc:SAML:2.0:assertion" ID="_resp1" Version="2.0" IssueInstant="2024-05-06T07:08:09Z">
  <saml:Issuer>https://tessary.example/saml</saml:Issuer>
  <ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#">
    <ds:SignedInfo>
      <ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>
      <ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>
      <ds:Reference URI="#_resp1">
        <ds:Transforms>
          <ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>
          <ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>
        </ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>
        <ds:DigestValue/>
      </ds:Reference>
    </ds:SignedInfo>
    <ds:SignatureValue/>
    <ds:KeyInfo><ds:KeyName>tessary-saml</ds:KeyName><ds:X509Data><ds:X509Certificate/></ds:X509Data></ds:KeyInfo>
  </ds:Signature>
  <saml:Assertion ID="_assert1" Version="2.0" IssueInstant="2024-05-06T07:08:09Z">
    <saml:Issuer>https://tessary.example/saml</saml:Issuer>
    <saml:Subject><saml:NameID>alice@example.org</saml:NameID></saml:Subject>
  </saml:Assertion>
</samlp:Response>
)";

// The key is named in the template and given to xmlsec under that name:
// xmlsec 1.3 takes a key only when the signature's KeyInfo leads to it,
// where 1.2 took any key it was given, and a name is what both understand.
TEST_F(SealwrightTest, XmlsecSignsASamlResponseWithThePairAndVerifiesIt) {
  std::string cert_path = Write("saml-cert.pem", Seal({"-key", key_path_, "-commonName", "Signer"}).out);
  std::string template_path = Write("response.xml", kSamlTemplate);
  std::string signed_path = dir_->Join("signed.xml");
  const std::string id_attr = "--id-attr:ID";
  const std::string response = "urn:oasis:names:tc:SAML:2.0:protocol:Response";
  const std::string named_pair = "--privkey-pem:tessary-saml";
  const std::string named_cert = "--pubkey-cert-pem:tessary-saml";
  MustRun({kXmlsec, "--sign", named_pair, key_path_ + "," + cert_path, id_attr, response, "--output", signed_path,
           template_path});
  std::string signed_xml = kit::testing::ReadFileOrThrow(signed_path);
  EXPECT_EQ(signed_xml.find("<ds:SignatureValue/>"), std::string::npos) << signed_xml;
  EXPECT_EQ(signed_xml.find("<ds:DigestValue/>"), std::string::npos) << signed_xml;

  // Verified once against the certificate's key, and once with the
  // certificate as the trusted one, as a service provider pins it. xmlsec
  // 1.2 says "OK", 1.3 "Verification status: OK", each on a line of its own.
  static const std::regex verified("(^|\n)(Verification status: )?OK\n");
  for (const std::string& mode : {named_cert, std::string("--trusted-pem")}) {
    RunResult verify = RunProgram({kXmlsec, "--verify", mode, cert_path, id_attr, response, signed_path});
    EXPECT_EQ(verify.exit_code, 0) << mode << ": " << verify.err;
    EXPECT_TRUE(std::regex_search(verify.err, verified)) << mode << ": " << verify.err;
  }

  // The check has teeth: a changed assertion or a certificate of another
  // key under the same name fails.
  std::string tampered = signed_xml;
  tampered.replace(tampered.find("alice"), 5, "mallo");
  std::string tampered_path = Write("tampered.xml", tampered);
  EXPECT_NE(RunProgram({kXmlsec, "--verify", named_cert, cert_path, id_attr, response, tampered_path}).exit_code, 0);
  std::string other_key =
      Write("other-key.pem",
            kit::testing::PemText("RSA PRIVATE KEY", kit::testing::EncodeKey(kit::testing::GenerateTestKey(1024))));
  std::string other_cert = Write("other-cert.pem", Seal({"-key", other_key, "-commonName", "Signer"}).out);
  EXPECT_NE(RunProgram({kXmlsec, "--verify", named_cert, other_cert, id_attr, response, signed_path}).exit_code, 0);
}

}  // namespace
}  // namespace sealwright
