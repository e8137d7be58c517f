// SPDX-License-Identifier: Apache-2.0
// What the package tests share: the Debian package made from a configured
// build tree and unpacked as dpkg would lay it down, and small readers of
// what the packaging tools print.
#ifndef KIT_PACKAGING_PACKAGE_TESTING_H_
#define KIT_PACKAGING_PACKAGE_TESTING_H_

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"

namespace kit::testing {

// The kit's programs, each installed as usr/bin/<name>.
const std::vector<std::string>& KitPrograms();

// Exit status, signal and both outputs of a run, for failure messages.
std::string Describe(const RunResult& run);

// The packages that packaging/build-package (what `make deb` runs) left in
// `output_dir`, the package of the programs unpacked as dpkg would lay it
// down. `problem` says why there is none; it is empty on success.
struct BuiltPackage {
  explicit BuiltPackage(const std::string& output_dir);

  // Path of a file of the unpacked package, e.g. Installed("usr/bin/hostprint").
  std::string Installed(const std::string& relative) const { return root + "/" + relative; }

  TempDir scratch;
  std::string deb;        // path of the programs' .deb
  std::string debug_deb;  // path of the -dbgsym .deb, or empty
  std::string buildinfo;  // path of the .buildinfo, or empty
  std::string root;       // where the programs' package is unpacked
  std::string problem;    // why there is no package, or empty
};

// The package built from this source tree by the package_build test,
// unpacked once per test program.
const BuiltPackage& ThisBuildsPackage();

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

// The first group that `pattern` captures in each line of `text` that it
// matches whole, in order.
std::vector<std::string> Captured(const std::string& text, const std::regex& pattern);

// What `argv` prints on standard output; throws with `what` and the run's
// description when it fails.
std::string OutputOf(const std::vector<std::string>& argv, const std::string& what);

// The shared libraries an ELF file names as needed (readelf -d), by soname.
std::set<std::string> NeededLibraries(const std::string& readelf, const std::string& path);

}  // namespace kit::testing

#endif  // KIT_PACKAGING_PACKAGE_TESTING_H_
