#include "packaging/package_testing.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace kit::testing {

namespace fs = std::filesystem;

const std::vector<std::string>& KitPrograms() {
  static const std::vector<std::string> programs = {"envwright", "hostprint", "primewright",
                                                    "sealwright"};
  return programs;
}

std::string Describe(const RunResult& run) {
  return "exit " + std::to_string(run.exit_code) + ", signal " + std::to_string(run.term_signal) +
         "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

BuiltPackage::BuiltPackage(const std::string& cpack_config) {
  std::string out = scratch.Join("out");
  root = scratch.Join("root");
  auto made = RunProgram({KIT_MAKE_PACKAGE, KIT_CPACK, cpack_config, out});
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

const BuiltPackage& ThisBuildsPackage() {
  static const BuiltPackage package(KIT_CPACK_CONFIG);
  return package;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::set<std::string> NeededLibraries(const std::string& readelf, const std::string& path) {
  auto run = RunProgram({readelf, "-dW", path});
  if (run.exit_code != 0) throw std::runtime_error("readelf -d " + path + ": " + Describe(run));
  static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[(.+)\])");
  std::set<std::string> libraries;
  for (const auto& line : Lines(run.out)) {
    std::smatch m;
    if (std::regex_search(line, m, needed)) libraries.insert(m[1]);
  }
  return libraries;
}

}  // namespace kit::testing
