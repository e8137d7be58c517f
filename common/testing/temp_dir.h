// SPDX-License-Identifier: Apache-2.0
// A scratch directory for one test, removed with everything in it.
#ifndef KIT_COMMON_TESTING_TEMP_DIR_H_
#define KIT_COMMON_TESTING_TEMP_DIR_H_

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kit::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Join(std::string_view name) const;
  // Creates or replaces the file `name` with `content` and mode `mode`;
  // returns its full path.
  std::string WriteFile(std::string_view name, std::string_view content, mode_t mode = 0644) const;

 private:
  std::string path_;
};

// The whole content of the file at `path`; throws if it cannot be read.
std::string ReadFileOrThrow(const std::string& path);

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_TEMP_DIR_H_
