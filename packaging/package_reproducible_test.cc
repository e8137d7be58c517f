// SPDX-License-Identifier: Apache-2.0
// Makes the package a second time, from the same source in a fresh build
// tree elsewhere, as `make deb` would, and requires the very bytes of this
// build tree's package: anyone can then rebuild a package from its commit
// and confirm that it holds what the source says.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    if (!second.contains(path)) report += "only in the first: " + path + "\n";
    else if (second[path] != bytes) report += "differs: " + path + "\n";
  }
  for (const auto& [path, bytes] : second) {
    if (!first.contains(path)) report += "only in the second: " + path + "\n";
  }
  return report.empty() ? "the files are the same; the archives' metadata differs\n" : report;
}

TEST(PackageReproducibleTest, AnotherBuildTreeMakesTheSameBytes) {
  const auto& first = kit::testing::ThisBuildsPackage();
  ASSERT_EQ(first.problem, "");

  // Another path of another length, another time zone and locale, and no
  // test tools: what `make deb` builds on a packager's machine.
  TempDir dir;
  std::string tree = dir.Join("another-build-tree");
  RunOptions options;
  options.env["TZ"] = "Pacific/Chatham";
  options.env["LC_ALL"] = "C.UTF-8";
  options.timeout = std::chrono::seconds(1800);  // a whole build
  auto configured = RunWithLaxUmask(
      {KIT_CMAKE, "-S", KIT_SOURCE_DIR, "-B", tree, "-G", KIT_GENERATOR,
       std::string("-DCMAKE_BUILD_TYPE=") + KIT_BUILD_TYPE, std::string("-DCMAKE_CXX_COMPILER=") + KIT_CXX,
       "-DKIT_BUILD_TESTS=OFF"},
      options);
  ASSERT_EQ(configured.exit_code, 0) << Describe(configured);
  auto built = RunWithLaxUmask({KIT_CMAKE, "--build", tree, "--target", "deb"}, options);
  ASSERT_EQ(built.exit_code, 0) << Describe(built);

  std::vector<std::string> debs;
  for (const auto& entry : fs::directory_iterator(tree)) {
    if (entry.path().extension() == ".deb") debs.push_back(entry.path());
  }
  ASSERT_EQ(debs.size(), 1u) << built.out;
  EXPECT_EQ(fs::path(debs[0]).filename(), fs::path(first.deb).filename());
  if (ReadFileOrThrow(debs[0]) != ReadFileOrThrow(first.deb)) {
    std::string second_root = dir.Join("second-root");
    auto unpacked = RunProgram({KIT_DPKG_DEB, "-x", debs[0], second_root});
    ASSERT_EQ(unpacked.exit_code, 0) << Describe(unpacked);
    ADD_FAILURE() << first.deb << " and " << debs[0] << " differ:\n" << DifferingFiles(first.root, second_root);
  }

  // Neither tree's programs, stripped or not, may name where they were
  // built: that would make every checkout's package different.
  for (const auto& program : KitPrograms()) {
    SCOPED_TRACE(program);
    for (const std::string& binary :
         {std::string(KIT_BINARY_DIR) + "/bin/" + program, tree + "/bin/" + program,
          first.Installed("usr/bin/" + program)}) {
      std::string bytes = ReadFileOrThrow(binary);
      for (const std::string& path : {std::string(KIT_SOURCE_DIR), std::string(KIT_BINARY_DIR), tree}) {
        EXPECT_EQ(bytes.find(path), std::string::npos) << binary << " names " << path;
      }
    }
  }
}

}  // namespace
