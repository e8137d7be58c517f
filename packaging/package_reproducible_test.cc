// SPDX-License-Identifier: Apache-2.0
// Makes the packages a second time, from the same source with
// dpkg-buildpackage in another directory, as `make deb` would, and requires
// the very bytes of the first build's packages, the debug symbols included:
// anyone can then rebuild a package from its commit and its .buildinfo and
// confirm that it holds what the source says.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "packaging/package_testing.h"

namespace {

namespace fs = std::filesystem;
using kit::testing::Describe;
using kit::testing::KitPrograms;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::TempDir;

// Runs `argv` under a umask other than the usual 022, as a builder's shell
// may have.
kit::testing::RunResult RunWithLaxUmask(const std::vector<std::string>& argv, const RunOptions& options) {
  std::vector<std::string> wrapped = {"/bin/sh", "-c", "umask 002 && exec \"$@\"", "sh"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return RunProgram(wrapped, options);
}

// Every regular file under `root`, by relative path, with its bytes.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root)] = ReadFileOrThrow(entry.path());
  }
  return files;
}

// What differs between two unpacked packages, file by file, to say where a
// difference in the bytes comes from.
std::string DifferingFiles(const std::string& first_root, const std::string& second_root) {
  auto first = Files(first_root);
  auto second = Files(second_root);
  std::string report;
  for (const auto& [path, bytes] : first) {
    if (!second.contains(path))
      report += "only in the first: " + path + "\n";
    else if (second[path] != bytes)
      report += "differs: " + path + "\n";
  }
  for (const auto& [path, bytes] : second) {
    if (!first.contains(path)) report += "only in the second: " + path + "\n";
  }
  return report.empty() ? "the files are the same; the archives' metadata differs\n" : report;
}

TEST(PackageReproducibleTest, AnotherBuildDirectoryMakesTheSameBytes) {
  // A check of several releases rebuilds the one package on the first only:
  // the package shipped is the one built there.
  if (std::getenv("KIT_SKIP_REBUILDS") != nullptr)
    GTEST_SKIP() << "KIT_SKIP_REBUILDS is set: the package's second build runs on another release";
  const auto& first = kit::testing::ThisBuildsPackage();
  ASSERT_EQ(first.problem, "");
  ASSERT_NE(first.debug_deb, "") << "no -dbgsym package beside " << first.deb;
  ASSERT_NE(first.buildinfo, "") << "no .buildinfo beside " << first.deb;

  // Another path of another length, another time zone and locale: what
  // `make deb` does on a packager's machine.
  TempDir dir;
  std::string output = dir.Join("another-package-build");
  RunOptions options;
  options.env["TZ"] = "Pacific/Chatham";
  options.env["LC_ALL"] = "C.UTF-8";
  options.timeout = std::chrono::seconds(1800);  // a whole package build
  auto built = RunWithLaxUmask({KIT_BUILD_PACKAGE, KIT_SOURCE_DIR, output}, options);
  ASSERT_EQ(built.exit_code, 0) << Describe(built);
  kit::testing::BuiltPackage second(output);
  ASSERT_EQ(second.problem, "");

  EXPECT_EQ(fs::path(second.deb).filename(), fs::path(first.deb).filename());
  if (ReadFileOrThrow(second.deb) != ReadFileOrThrow(first.deb)) {
    ADD_FAILURE() << first.deb << " and " << second.deb << " differ:\n" << DifferingFiles(first.root, second.root);
  }
  ASSERT_NE(second.debug_deb, "");
  EXPECT_EQ(ReadFileOrThrow(second.debug_deb), ReadFileOrThrow(first.debug_deb))
      << first.debug_deb << " and " << second.debug_deb << " differ";

  // Neither build's programs may name where they were built: that would
  // make every checkout's package different.
  for (const auto& program : KitPrograms()) {
    SCOPED_TRACE(program);
    for (const std::string& binary : {first.Installed("usr/bin/" + program), second.Installed("usr/bin/" + program)}) {
      std::string bytes = ReadFileOrThrow(binary);
      for (const std::string& path : {std::string(KIT_SOURCE_DIR), std::string(KIT_BINARY_DIR), output}) {
        EXPECT_EQ(bytes.find(path), std::string::npos) << binary << " names " << path;
      }
    }
  }
}

}  // namespace
