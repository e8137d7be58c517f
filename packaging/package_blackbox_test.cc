// SPDX-License-Identifier: Apache-2.0
// Builds the Debian package from the build tree, unpacks it into a scratch
// root as dpkg would, and checks what it lays down: the control fields and
// the dependencies they declare, the exact file list, the documents and
// manual pages, and each installed program run once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "hostprint/machine_id/machine_id.h"
#include "packaging/package_testing.h"

namespace {

namespace fs = std::filesystem;
using kit::testing::BuiltPackage;
using kit::testing::Describe;
using kit::testing::KitPrograms;
using kit::testing::Lines;
using kit::testing::NeededLibraries;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::TempDir;

const std::string kDocDir = std::string("usr/share/doc/") + KIT_PACKAGE_NAME;

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(package().problem, ""); }

  static const BuiltPackage& package() { return kit::testing::ThisBuildsPackage(); }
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

// The package names of a Depends field: the first word of every
// alternative, without version or architecture.
std::set<std::string> DependedOn(const std::string& depends) {
  std::set<std::string> names;
  std::string alternative;
  std::istringstream in(depends);
  while (std::getline(in, alternative, ',')) {
    std::istringstream alternatives(alternative);
    std::string one;
    while (std::getline(alternatives, one, '|')) {
      std::istringstream words(one);
      std::string name;
      if (words >> name) names.insert(name.substr(0, name.find(':')));
    }
  }
  return names;
}

// The installed packages that own a file named `soname` anywhere.
std::set<std::string> Owners(const std::string& soname) {
  auto search = RunProgram({KIT_DPKG, "-S", "*/" + soname});
  std::set<std::string> owners;
  for (const auto& line : Lines(search.out)) {
    auto end = line.find(": /");
    if (end == std::string::npos) continue;
    std::istringstream names(line.substr(0, end));
    std::string name;
    while (std::getline(names, name, ',')) {
      name.erase(0, name.find_first_not_of(' '));
      owners.insert(name.substr(0, name.find(':')));
    }
  }
  return owners;
}

TEST_F(PackageTest, ControlFieldsNameTheKit) {
  auto info = RunProgram({KIT_DPKG_DEB, "-f", package().deb});
  ASSERT_EQ(info.exit_code, 0) << Describe(info);
  auto fields = ControlFields(info.out);
  EXPECT_EQ(fields["Package"], KIT_PACKAGE_NAME);
  EXPECT_EQ(fields["Version"], KIT_PACKAGE_VERSION);
  EXPECT_EQ(fields["Section"], "admin");
  EXPECT_NE(fields["Maintainer"].find('@'), std::string::npos) << fields["Maintainer"];
  // A summary line and an extended description below it.
  EXPECT_NE(fields["Description"].find("\n "), std::string::npos) << fields["Description"];
  auto arch = RunProgram({KIT_DPKG, "--print-architecture"});
  EXPECT_EQ(fields["Architecture"] + "\n", arch.out);
}

// Each program loads the C and C++ run-time libraries and, beyond them,
// only what it calls: envwright has no use for libcrypto or GMP, and only
// primewright does arithmetic with GMP. A library named but unused costs
// every start; a program linked statically would carry its own copy of a
// library that apt can no longer update.
TEST_F(PackageTest, EachProgramLoadsOnlyTheSharedLibrariesItUses) {
  const std::set<std::string> runtime = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"};
  const std::map<std::string, std::set<std::string>> expected = {
      {"envwright", {"libyaml-0.so.2"}},
      {"hostprint", {"libcrypto.so.3"}},
      {"primewright", {"libcrypto.so.3", "libgmp.so.10"}},
      {"sealwright", {"libcrypto.so.3"}},
  };
  for (const auto& [program, libraries] : expected) {
    SCOPED_TRACE(program);
    std::set<std::string> needed = NeededLibraries(KIT_READELF, package().Installed("usr/bin/" + program));
    EXPECT_TRUE(needed.contains("libc.so.6")) << "not linked with the shared C library";
    std::set<std::string> beyond_runtime;
    std::ranges::set_difference(needed, runtime, std::inserter(beyond_runtime, beyond_runtime.end()));
    EXPECT_EQ(beyond_runtime, libraries);
  }
}

// Whatever a program loads, the package must depend on; otherwise apt can
// install the kit where it cannot start.
TEST_F(PackageTest, DependsOnThePackageOfEveryLibraryLoaded) {
  auto info = RunProgram({KIT_DPKG_DEB, "-f", package().deb, "Depends"});
  ASSERT_EQ(info.exit_code, 0) << Describe(info);
  std::string depends = info.out;
  std::set<std::string> declared = DependedOn(depends);
  std::set<std::string> loaded;
  for (const auto& program : KitPrograms()) {
    loaded.merge(NeededLibraries(KIT_READELF, package().Installed("usr/bin/" + program)));
  }
  ASSERT_FALSE(loaded.empty());
  for (const auto& soname : loaded) {
    SCOPED_TRACE(soname);
    std::set<std::string> owners = Owners(soname);
    ASSERT_FALSE(owners.empty()) << "no installed package holds " << soname;
    EXPECT_TRUE(std::ranges::any_of(owners, [&](const auto& owner) { return declared.contains(owner); }))
        << "owned by " << ::testing::PrintToString(owners) << ", Depends: " << depends;
  }
}

// Permission bits as ls shows them in octal, e.g. "0755".
std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

TEST_F(PackageTest, LaysDownExactlyTheProgramsPagesAndDocuments) {
  std::map<std::string, std::string> expected;  // path -> permission bits
  for (const auto& program : KitPrograms()) {
    expected["usr/bin/" + program] = "0755";
    expected["usr/share/man/man1/" + program + ".1.gz"] = "0644";
  }
  for (const char* document : {"copyright", "changelog.gz", "README.md.gz"}) {
    expected[kDocDir + "/" + document] = "0644";
  }
  for (const char* program : {"envwright", "sealwright"}) {
    expected[std::string("usr/share/bash-completion/completions/") + program] = "0644";
  }

  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(package().root)) {
    struct stat st;
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0) << entry.path();
    if (entry.is_directory()) {
      EXPECT_EQ(Octal(st.st_mode), "0755") << entry.path();
      continue;
    }
    found[fs::relative(entry.path(), package().root)] = Octal(st.st_mode);
  }
  EXPECT_EQ(found, expected);

  // dpkg installs files with the owner recorded in the archive.
  auto listing = RunProgram({KIT_DPKG_DEB, "-c", package().deb});
  ASSERT_EQ(listing.exit_code, 0) << Describe(listing);
  for (const auto& line : Lines(listing.out)) {
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
}

// The text of a compressed document, and whether its gzip header is free
// of a file name and a time stamp (so a rebuild gives the same bytes).
struct Compressed {
  std::string text;
  bool reproducible_header = false;
};

Compressed Decompress(const std::string& path) {
  auto unpacked = RunProgram({KIT_GZIP, "-dc", path});
  if (unpacked.exit_code != 0) throw std::runtime_error("gzip -dc " + path + ": " + Describe(unpacked));
  std::string header = ReadFileOrThrow(path).substr(0, 8);
  bool reproducible = header.size() == 8 && (header[3] & 0x08) == 0 && header.substr(4, 4) == std::string(4, '\0');
  return {unpacked.out, reproducible};
}

TEST_F(PackageTest, InstalledDocumentsAndPagesAreTheCurrentOnesCompressedReproducibly) {
  const std::string source = KIT_SOURCE_DIR;
  std::map<std::string, std::string> originals = {
      {kDocDir + "/changelog.gz", source + "/debian/changelog"},
      {kDocDir + "/README.md.gz", source + "/README.md"},
  };
  for (const auto& program : KitPrograms()) {
    originals["usr/share/man/man1/" + program + ".1.gz"] = std::string(KIT_BINARY_DIR) + "/man/" + program + ".1";
  }
  for (const auto& [installed, original] : originals) {
    SCOPED_TRACE(installed);
    Compressed document = Decompress(package().Installed(installed));
    EXPECT_EQ(document.text, ReadFileOrThrow(original));
    EXPECT_TRUE(document.reproducible_header);
  }
  EXPECT_EQ(ReadFileOrThrow(package().Installed(kDocDir + "/copyright")),
            ReadFileOrThrow(source + "/debian/copyright"));
}

// The copyright file names the licence whose full text is LICENSE, and the
// changelog's newest entry is the version being packaged: the one number
// the build sets.
TEST_F(PackageTest, CopyrightAndChangelogAgreeWithTheSource) {
  std::string copyright = ReadFileOrThrow(package().Installed(kDocDir + "/copyright"));
  EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos);
  EXPECT_NE(copyright.find("\nLicense: Apache-2.0\n"), std::string::npos);
  EXPECT_NE(copyright.find("/usr/share/common-licenses/Apache-2.0"), std::string::npos);
  EXPECT_EQ(ReadFileOrThrow(std::string(KIT_SOURCE_DIR) + "/LICENSE"),
            ReadFileOrThrow("/usr/share/common-licenses/Apache-2.0"));

  std::string changelog = Decompress(package().Installed(kDocDir + "/changelog.gz")).text;
  std::string newest = changelog.substr(0, changelog.find('\n'));
  EXPECT_TRUE(newest.starts_with(std::string(KIT_PACKAGE_NAME) + " (" + KIT_PACKAGE_VERSION + ") ")) << newest;
}

TEST_F(PackageTest, InstalledHostprintPrintsThisHostsIdentifier) {
  auto id = machine_id::GetTessaryMachineID();
  if (!id) GTEST_SKIP() << "this host has no machine identifier: " << id.error().message;
  auto run = RunProgram({package().Installed("usr/bin/hostprint")});
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, *id + "\n");
  EXPECT_EQ(run.out.size(), 65u);
}

TEST_F(PackageTest, InstalledSealwrightCertifiesTheInstalledPrimewrightsKey) {
  auto key = RunProgram({package().Installed("usr/bin/primewright")});
  ASSERT_EQ(key.exit_code, 0) << Describe(key);
  EXPECT_EQ(key.err, "");
  EXPECT_TRUE(key.out.starts_with("-----BEGIN RSA PRIVATE KEY-----\n")) << key.out;
  EXPECT_TRUE(key.out.ends_with("-----END RSA PRIVATE KEY-----\n")) << key.out;
  TempDir dir;
  std::string key_path = dir.WriteFile("saml.key", key.out, 0600);
  std::string sealwright = package().Installed("usr/bin/sealwright");

  auto cert = RunProgram({sealwright, "-key", key_path, "-commonName", "sso.example.com"});
  ASSERT_EQ(cert.exit_code, 0) << Describe(cert);
  EXPECT_EQ(cert.err, "");
  EXPECT_TRUE(cert.out.starts_with("-----BEGIN CERTIFICATE-----\n")) << cert.out;
  EXPECT_TRUE(cert.out.ends_with("-----END CERTIFICATE-----\n")) << cert.out;

  std::string cert_path = dir.WriteFile("saml.crt", cert.out);
  auto from_cert = RunProgram({KIT_OPENSSL, "x509", "-noout", "-pubkey", "-in", cert_path});
  auto from_key = RunProgram({KIT_OPENSSL, "rsa", "-pubout", "-in", key_path});
  ASSERT_EQ(from_key.exit_code, 0) << Describe(from_key);
  EXPECT_EQ(from_cert.out, from_key.out) << "the certificate is not for this key";
  // The check that the manual page shows an operator.
  auto verified = RunProgram({KIT_OPENSSL, "verify", "-CAfile", cert_path, "-partial_chain", cert_path});
  EXPECT_EQ(verified.exit_code, 0) << Describe(verified);

  // Stripping must leave the fatal stop whole: message, blank line, trace.
  auto refused = RunProgram({sealwright});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.out, "");
  const std::string head = "panic: must supply -key and -commonName\n\n";
  EXPECT_TRUE(refused.err.starts_with(head)) << refused.err;
  EXPECT_GT(refused.err.size(), head.size()) << "no stack trace";
}

TEST_F(PackageTest, InstalledEnvwrightWritesTheManualPagesExample) {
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
  auto run = RunProgram({package().Installed("usr/bin/envwright"), "-config", config, "-outfile", env_file}, options);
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
