// SPDX-License-Identifier: Apache-2.0
#include "packaging/package_testing.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace kit::testing {

namespace fs = std::filesystem;

const std::vector<std::string>& KitPrograms() {
  static const std::vector<std::string> programs = {"envwright", "hostprint", "primewright", "sealwright"};
  return programs;
}

std::string Describe(const RunResult& run) {
  return "exit " + std::to_string(run.exit_code) + ", signal " + std::to_string(run.term_signal) + "\nstdout:\n" +
         run.out + "\nstderr:\n" + run.err;
}

BuiltPackage::BuiltPackage(const std::string& output_dir) {
  root = scratch.Join("root");
  // With an error code passed in, a directory that cannot be opened gives the end iterator, so the
  // loop is skipped and the check after it fills `problem`.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(output_dir, error)) {
    std::string name = entry.path().filename();
    if (entry.path().extension() == ".buildinfo") buildinfo = entry.path();
    if (entry.path().extension() != ".deb") continue;
    // A reference to the chosen field lets one duplicate check serve both kinds: a name holding
    // "-dbgsym_" goes to debug_deb, and any other .deb goes to deb.
    std::string& slot = name.find("-dbgsym_") != std::string::npos ? debug_deb : deb;
    // Directory order is unspecified, so a second package of one kind is refused rather than
    // picked by chance.
    if (!slot.empty()) {
      problem = "more than one package like " + name + " in " + output_dir;
      return;
    }
    slot = entry.path();
  }
  if (error) {
    problem = "list " + output_dir + ": " + error.message() + " (the package_build test makes it)";
    return;
  }
  // Only the programs' package is required here; debug_deb and buildinfo may stay empty with no
  // `problem` set, so callers that need them check for themselves.
  if (deb.empty()) {
    problem = "no .deb in " + output_dir + " (the package_build test makes it)";
    return;
  }
  auto unpacked = RunProgram({KIT_DPKG_DEB, "-x", deb, root});
  if (unpacked.exit_code != 0) problem = "dpkg-deb -x failed: " + Describe(unpacked);
}

const BuiltPackage& ThisBuildsPackage() {
  // Built on the first call and kept until the program ends, so a failure is kept too: later calls
  // see the same `problem`.
  static const BuiltPackage package(KIT_PACKAGE_DIR);
  return package;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\nb\n" and "a\nb" both give two lines, and empty text gives none.
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> Captured(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> captured;
  for (const auto& line : Lines(text)) {
    std::smatch m;
    if (std::regex_match(line, m, pattern)) captured.push_back(m[1]);
  }
  return captured;
}

std::string OutputOf(const std::vector<std::string>& argv, const std::string& what) {
  RunResult run = RunProgram(argv);
  if (run.exit_code != 0) throw std::runtime_error(what + ": " + Describe(run));
  return run.out;
}

std::set<std::string> NeededLibraries(const std::string& readelf, const std::string& path) {
  // A line ending in "(NEEDED) Shared library: [libc.so.6]" yields "libc.so.6".
  static const std::regex needed(R"(.*\(NEEDED\)\s+Shared library: \[(.+)\].*)");
  auto libraries = Captured(OutputOf({readelf, "-dW", path}, "readelf -d " + path), needed);
  return {libraries.begin(), libraries.end()};
}

}  // namespace kit::testing
