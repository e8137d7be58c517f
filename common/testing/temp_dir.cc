// SPDX-License-Identifier: Apache-2.0
#include "common/testing/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kit::testing {

// mkdtemp overwrites the six X's in place, so after the call pattern holds the real name, which
// becomes path_. An unset or empty TEST_TMPDIR gives /tmp.
TempDir::TempDir() {
  const char* base = std::getenv("TEST_TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kit-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error-code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ignored;
  // Tests may leave unreadable or unwritable entries behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Join(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::WriteFile(std::string_view name, std::string_view content, mode_t mode) const {
  std::string full = Join(name);
  // Removing first lets a file left with mode 0 be replaced; a missing file is no error.
  std::filesystem::remove(full);
  std::ofstream f(full, std::ios::binary);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  f.close();
  // Tested after close, since buffered bytes may fail only when flushed.
  if (!f) throw std::runtime_error("write " + full);
  chmod(full.c_str(), mode);
  return full;
}

std::string ReadFileOrThrow(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("open " + path);
  std::ostringstream s;
  // An empty file sets failbit on s, yet str() still returns "".
  s << f.rdbuf();
  return s.str();
}

}  // namespace kit::testing
