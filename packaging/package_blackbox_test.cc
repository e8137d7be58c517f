// Builds the Debian package from the build tree, unpacks it into a scratch
// root as dpkg would, and checks what it lays down: the control fields, the
// exact file list, the manual pages, and each installed program run once.
#include <elf.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "hostprint/machine_id/machine_id.h"

namespace {

namespace fs = std::filesystem;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::RunResult;
using kit::testing::TempDir;

const std::vector<std::string> kPrograms = {"envwright", "hostprint", "primewright", "sealwright"};

std::set<std::string> Split(const std::string& text, char separator) {
  std::set<std::string> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) {
    if (!part.empty()) parts.insert(part);
  }
  return parts;
}

// The programs whose targets this build defines; the others are still being
// written and cannot be in the package yet.
const std::set<std::string>& PackagedPrograms() {
  static const std::set<std::string> programs = Split(KIT_PACKAGED_PROGRAMS, ',');
  return programs;
}

bool Packaged(const std::string& program) { return PackagedPrograms().contains(program); }

std::string Describe(const RunResult& run) {
  return "exit " + std::to_string(run.exit_code) + ", signal " + std::to_string(run.term_signal) +
         "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

// The package, made and unpacked once for all the tests of this binary.
struct Package {
  TempDir scratch;
  std::string deb;   // path of the .deb
  std::string root;  // where it is unpacked
  std::string problem;  // why there is no package, or empty

  Package() {
    std::string out = scratch.Join("out");
    root = scratch.Join("root");
    auto made = RunProgram({KIT_CPACK, "-G", "DEB", "--config", KIT_CPACK_CONFIG, "-B", out});
    if (made.exit_code != 0) {
      problem = "cpack failed: " + Describe(made);
      return;
    }
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() != ".deb") continue;
      if (!deb.empty()) {
        problem = "cpack made more than one package";
        return;
      }
      deb = entry.path();
    }
    if (deb.empty()) {
      problem = "cpack made no .deb:\n" + made.out;
      return;
    }
    auto unpacked = RunProgram({KIT_DPKG_DEB, "-x", deb, root});
    if (unpacked.exit_code != 0) problem = "dpkg-deb -x failed: " + Describe(unpacked);
  }

  std::string Installed(const std::string& relative) const { return root + "/" + relative; }
};

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KIT_DPKG_DEB).empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    static Package package;
    ASSERT_EQ(package.problem, "");
    package_ = &package;
  }

  const Package& package() const { return *package_; }

 private:
  const Package* package_ = nullptr;
};

// The control fields of a package, continuation lines joined with "\n".
std::map<std::string, std::string> ControlFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  std::string line;
  std::string last;
  while (std::getline(lines, line)) {
    if (line.starts_with(" ") && !last.empty()) {
      fields[last] += "\n" + line;
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    last = line.substr(0, colon);
    auto value = line.find_first_not_of(' ', colon + 1);
    fields[last] = value == std::string::npos ? "" : line.substr(value);
  }
  return fields;
}

// Whether the ELF executable at `path` names a program interpreter, that
// is, needs the dynamic loader and shared libraries to start.
bool NeedsDynamicLoader(const std::string& path) {
  std::string bytes = ReadFileOrThrow(path);
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) throw std::runtime_error(path + ": too short for ELF");
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error(path + ": not a 64-bit ELF file");
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::size_t at = header.e_phoff + std::size_t{i} * header.e_phentsize;
    if (at + sizeof segment > bytes.size()) throw std::runtime_error(path + ": truncated");
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

TEST_F(PackageTest, ControlFieldsNameTheKitAndItsRuntimeNeeds) {
  auto info = RunProgram({KIT_DPKG_DEB, "-f", package().deb});
  ASSERT_EQ(info.exit_code, 0) << Describe(info);
  auto fields = ControlFields(info.out);
  EXPECT_EQ(fields["Package"], "tessary-install-kit");
  EXPECT_EQ(fields["Version"], KIT_PACKAGE_VERSION);
  EXPECT_EQ(fields["Section"], "admin");
  EXPECT_NE(fields["Maintainer"].find('@'), std::string::npos) << fields["Maintainer"];
  // A summary line and an extended description below it.
  EXPECT_NE(fields["Description"].find("\n "), std::string::npos) << fields["Description"];
  if (!std::string(KIT_DPKG).empty()) {
    auto arch = RunProgram({KIT_DPKG, "--print-architecture"});
    EXPECT_EQ(fields["Architecture"] + "\n", arch.out);
  }

  // A static program brings everything it needs; one that the dynamic
  // loader starts needs its libraries declared, or it breaks on a host
  // without them.
  std::vector<std::string> dynamic;
  for (const auto& program : PackagedPrograms()) {
    if (NeedsDynamicLoader(package().Installed("usr/bin/" + program))) dynamic.push_back(program);
  }
  if (dynamic.empty()) {
    EXPECT_FALSE(fields.contains("Depends")) << fields["Depends"];
  } else {
    EXPECT_NE(fields["Depends"].find("libc6"), std::string::npos)
        << "dynamically linked: " << ::testing::PrintToString(dynamic)
        << ", Depends: " << fields["Depends"];
  }
}

// Permission bits as ls shows them in octal, e.g. "0755".
std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

TEST_F(PackageTest, LaysDownExactlyTheProgramsAndTheirPages) {
  std::map<std::string, std::string> expected;  // path -> permission bits
  for (const auto& program : PackagedPrograms()) expected["usr/bin/" + program] = "0755";
  for (const auto& program : kPrograms) expected["usr/share/man/man1/" + program + ".1.gz"] = "0644";
  for (const char* program : {"envwright", "sealwright"}) {
    expected[std::string("usr/share/bash-completion/completions/") + program] = "0644";
  }

  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(package().root)) {
    if (entry.is_directory()) continue;
    struct stat st;
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0) << entry.path();
    found[fs::relative(entry.path(), package().root)] = Octal(st.st_mode);
  }
  EXPECT_EQ(found, expected);

  // dpkg installs files with the owner recorded in the archive.
  auto listing = RunProgram({KIT_DPKG_DEB, "-c", package().deb});
  ASSERT_EQ(listing.exit_code, 0) << Describe(listing);
  std::istringstream lines(listing.out);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
}

TEST_F(PackageTest, InstalledPagesAreTheCurrentPagesCompressedReproducibly) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(program);
    std::string page = package().Installed("usr/share/man/man1/" + program + ".1.gz");
    auto unpacked = RunProgram({KIT_GZIP, "-dc", page});
    ASSERT_EQ(unpacked.exit_code, 0) << Describe(unpacked);
    EXPECT_EQ(unpacked.out,
              ReadFileOrThrow(std::string(KIT_SOURCE_DIR) + "/man/" + program + ".1"));
    // No file name and no time stamp in the gzip header, so rebuilding the
    // package gives the same bytes.
    std::string header = ReadFileOrThrow(page).substr(0, 8);
    ASSERT_EQ(header.size(), 8u);
    EXPECT_EQ(header[3] & 0x08, 0) << "the header carries a file name";
    EXPECT_EQ(header.substr(4, 4), std::string(4, '\0')) << "the header carries a time stamp";
  }
}

TEST_F(PackageTest, InstalledHostprintPrintsThisHostsIdentifier) {
  if (!Packaged("hostprint")) GTEST_SKIP() << "hostprint is not part of this build yet";
  auto id = machine_id::GetTessaryMachineID();
  if (!id) GTEST_SKIP() << "this host has no machine identifier: " << id.error().message;
  auto run = RunProgram({package().Installed("usr/bin/hostprint")});
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, *id + "\n");
  EXPECT_EQ(run.out.size(), 65u);
}

// A key from the installed primewright, or from openssl while primewright
// is not part of the build.
std::optional<std::string> MakeKey(const Package& package) {
  if (Packaged("primewright")) {
    auto run = RunProgram({package.Installed("usr/bin/primewright")});
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("-----BEGIN RSA PRIVATE KEY-----\n")) << run.out;
    EXPECT_TRUE(run.out.ends_with("-----END RSA PRIVATE KEY-----\n")) << run.out;
    return run.out;
  }
  if (std::string(KIT_OPENSSL).empty()) return std::nullopt;
  auto run = RunProgram({KIT_OPENSSL, "genrsa", "-traditional", "2048"});
  if (run.exit_code != 0) return std::nullopt;
  return run.out;
}

TEST_F(PackageTest, InstalledSealwrightCertifiesTheInstalledPrimewrightsKey) {
  if (!Packaged("sealwright")) GTEST_SKIP() << "sealwright is not part of this build yet";
  auto key = MakeKey(package());
  if (!key) GTEST_SKIP() << "neither primewright nor openssl can make a key";
  TempDir dir;
  std::string key_path = dir.WriteFile("saml.key", *key, 0600);
  std::string sealwright = package().Installed("usr/bin/sealwright");

  auto cert = RunProgram({sealwright, "-key", key_path, "-commonName", "sso.example.com"});
  ASSERT_EQ(cert.exit_code, 0) << Describe(cert);
  EXPECT_EQ(cert.err, "");
  EXPECT_TRUE(cert.out.starts_with("-----BEGIN CERTIFICATE-----\n")) << cert.out;
  EXPECT_TRUE(cert.out.ends_with("-----END CERTIFICATE-----\n")) << cert.out;

  if (!std::string(KIT_OPENSSL).empty()) {
    std::string cert_path = dir.WriteFile("saml.crt", cert.out);
    auto from_cert = RunProgram({KIT_OPENSSL, "x509", "-noout", "-pubkey", "-in", cert_path});
    auto from_key = RunProgram({KIT_OPENSSL, "rsa", "-pubout", "-in", key_path});
    ASSERT_EQ(from_key.exit_code, 0) << Describe(from_key);
    EXPECT_EQ(from_cert.out, from_key.out) << "the certificate is not for this key";
    // The check that the manual page shows an operator.
    auto verified = RunProgram(
        {KIT_OPENSSL, "verify", "-CAfile", cert_path, "-partial_chain", cert_path});
    EXPECT_EQ(verified.exit_code, 0) << Describe(verified);
  }

  // Stripping must leave the fatal stop whole: message, blank line, trace.
  auto refused = RunProgram({sealwright});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.out, "");
  const std::string head = "panic: must supply -key and -commonName\n\n";
  EXPECT_TRUE(refused.err.starts_with(head)) << refused.err;
  EXPECT_GT(refused.err.size(), head.size()) << "no stack trace";
}

TEST_F(PackageTest, InstalledEnvwrightWritesTheManualPagesExample) {
  if (!Packaged("envwright")) GTEST_SKIP() << "envwright is not part of this build yet";
  TempDir dir;
  std::string config = dir.WriteFile("admin.yaml",
                                     "enterprise:\n"
                                     "  theme:\n"
                                     "    custom:\n"
                                     "      rgb_accent_1: \"#1e6bb8\"\n"
                                     "  super_admins: [alice, bob]\n");
  std::string env_file = dir.Join("tessary.env");
  RunOptions options;
  options.env["TMPDIR"] = dir.path();
  auto run = RunProgram(
      {package().Installed("usr/bin/envwright"), "-config", config, "-outfile", env_file}, options);
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileOrThrow(env_file),
            "export COLOR_OVERRIDE_RGB_ACCENT_1=\"#1e6bb8\"\n"
            "export SUPER_ADMINS=\"alice,bob\"\n");
  struct stat st;
  ASSERT_EQ(stat(env_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
